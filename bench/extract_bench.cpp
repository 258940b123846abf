// One extraction job (ProcessFile, as `veskar -o DIR` runs it) on images
// built to stress one rule each, at growing sizes, so that the fitted
// complexity shows which rules cost more than linear time; and the ways of
// getting an image's bytes into memory, against each other.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/base/program_state.h"
#include "app/process_file.h"
#include "mkimage/image_builder.h"
#include "mkimage/random_tree.h"
#include "mkimage/samples.h"
#include "platform/file_system.h"
#include "platform/memory_file_system.h"

namespace {

namespace mk = veskar::mkimage;
namespace fs = std::filesystem;

class NullReporter : public veskar::app::RunReporter {
 public:
  void ShowStatus(std::string_view) override {}
  void ShowProgress(int) override {}
  void SetProgressVisible(bool) override {}
  void ShowMessageBox(std::string_view, std::string_view, veskar::app::MessageIcon) override {}
  void ShowWarning(std::string_view) override {}
};

std::string WorkFolder() {
  const char* dir = std::getenv("VESKAR_BENCH_DIR");
  const fs::path path =
      fs::path(dir != nullptr ? dir : fs::temp_directory_path().string()) / "veskar-bench-work";
  fs::create_directories(path);
  return path.string();
}

// Extracts the image on every iteration.
void Extract(benchmark::State& state, const std::string& image) {
  const std::string out = fs::path(image).replace_extension(".out").string();
  NullReporter reporter;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(out);
    fs::create_directories(out);
    veskar::app::ProgramState program;
    program.options.OutputDir = out;
    state.ResumeTiming();
    veskar::app::ProcessFile(program, reporter, image);
  }
  fs::remove_all(out);
  state.SetComplexityN(state.range(0));
}

// Lists the image on every iteration, as `veskar --list` does: the same job
// on a layer that keeps names and sizes only and reads the image from the disk.
void List(benchmark::State& state, const std::string& image) {
  const std::string out = fs::path(image).replace_extension(".out").string();
  NullReporter reporter;
  veskar::platform::FileSystem disk;
  for (auto _ : state) {
    state.PauseTiming();
    veskar::app::ProgramState program(std::make_unique<veskar::platform::MemoryFileSystem>(
        veskar::platform::MemoryFileSystem::Contents::SizesOnly, &disk));
    program.options.OutputDir = out;
    state.ResumeTiming();
    veskar::app::ProcessFile(program, reporter, image);
  }
  state.SetComplexityN(state.range(0));
}

void Adversarial(benchmark::State& state, const char* kind) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::string image = WorkFolder() + "/" + kind + "-" + std::to_string(count) + ".smg";
  if (!fs::exists(image))
    veskar::testing::WriteFileBytes(image, mk::BuildAdversarial(kind, count, 1).image);
  Extract(state, image);
  fs::remove(image);
}

// A realistic image of about `range(0)` MiB of files with noise, written
// once per size, extracted or listed.
void Realistic(benchmark::State& state, bool list) {
  const auto mib = static_cast<std::uint64_t>(state.range(0));
  const std::string image = WorkFolder() + "/realistic-" + std::to_string(mib) + ".smg";
  if (!fs::exists(image)) {
    mk::RandomTreeOptions tree;
    tree.files = 80 * mib;
    tree.folders = 5 * mib;
    tree.totalBytes = mib << 20;
    tree.minSize = 100;
    tree.maxSize = 2 << 20;
    veskar::testing::WriteFileBytes(image, mk::BuildPhoneImage(mk::RandomTree(tree), {}));
  }
  if (!list) {
    Extract(state, image);
    return;
  }
  List(state, image);
  fs::remove(image);
}

// The ways of holding an image of `range(0)` MiB, each followed by a read of
// one byte per 4 KiB page, as a job touches every page: the file mapped
// (MAP_POPULATE), read into new[] (small pages), and read by the file layer
// into an anonymous mapping advised to use huge pages.
enum class Holding { Mapped, SmallPages, FileLayer };

std::uint64_t TouchPages(const std::uint8_t* bytes, std::size_t size) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < size; i += 4096) sum += bytes[i];
  return sum;
}

std::uint64_t HoldImage(Holding way, const std::string& path, std::size_t size) {
  if (way == Holding::FileLayer) {
    const auto bytes = veskar::platform::FileSystem().ReadAll(path);
    return TouchPages(bytes.Bytes().data(), bytes.size());
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::uint64_t sum = 0;
  if (way == Holding::Mapped) {
    void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    sum = TouchPages(static_cast<const std::uint8_t*>(at), size);
    ::munmap(at, size);
  } else {
    std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[size]);
    for (std::size_t done = 0; done < size;) {
      const ssize_t n = ::read(fd, bytes.get() + done, size - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    sum = TouchPages(bytes.get(), size);
  }
  ::close(fd);
  return sum;
}

void LoadImage(benchmark::State& state, Holding way) {
  const auto size = static_cast<std::size_t>(state.range(0)) << 20;
  const std::string image = WorkFolder() + "/load-" + std::to_string(state.range(0)) + ".smg";
  if (!fs::exists(image))
    veskar::testing::WriteFileBytes(image, std::vector<std::uint8_t>(size, 0x5A));
  HoldImage(way, image, size);  // the page cache holds the file, as in make bench
  for (auto _ : state) benchmark::DoNotOptimize(HoldImage(way, image, size));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(size));
  fs::remove(image);
}

BENCHMARK_CAPTURE(LoadImage, mapped, Holding::Mapped)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadImage, read_small_pages, Holding::SmallPages)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadImage, read_huge_pages, Holding::FileLayer)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond);

// The extraction, then --list of the same images (which removes them).
BENCHMARK_CAPTURE(Realistic, extract, false)
    ->RangeMultiplier(2)
    ->Range(2, 16)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(Realistic, list, true)
    ->RangeMultiplier(2)
    ->Range(2, 16)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(Adversarial, header_names, "header-names")
    ->RangeMultiplier(2)
    ->Range(1024, 8192)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK_CAPTURE(Adversarial, map_table, "map-table")
    ->RangeMultiplier(2)
    ->Range(256, 2048)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK_CAPTURE(Adversarial, folders, "folders")
    ->RangeMultiplier(2)
    ->Range(1024, 8192)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK_CAPTURE(Adversarial, versions, "versions")
    ->RangeMultiplier(2)
    ->Range(1024, 8192)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK_CAPTURE(Adversarial, mapped_versions, "mapped-versions")
    ->RangeMultiplier(2)
    ->Range(512, 4096)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK_CAPTURE(Adversarial, c_chunks, "c-chunks")
    ->RangeMultiplier(2)
    ->Range(4, 32)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
