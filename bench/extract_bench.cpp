// One extraction job (ProcessFile, as `veskar -o DIR` runs it) on images
// built to stress one rule each, at growing sizes, so that the fitted
// complexity shows which rules cost more than linear time.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>

#include "app/base/program_state.h"
#include "app/process_file.h"
#include "mkimage/image_builder.h"
#include "mkimage/random_tree.h"
#include "mkimage/samples.h"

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

// Writes the image once per (kind, size) and extracts it on every iteration.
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

void Adversarial(benchmark::State& state, const char* kind) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::string image = WorkFolder() + "/" + kind + "-" + std::to_string(count) + ".smg";
  if (!fs::exists(image)) mk::WriteBytes(image, mk::BuildAdversarial(kind, count, 1).image);
  Extract(state, image);
  fs::remove(image);
}

// A realistic image of about `range(0)` MiB of files with noise.
void Realistic(benchmark::State& state) {
  const auto mib = static_cast<std::uint64_t>(state.range(0));
  const std::string image = WorkFolder() + "/realistic-" + std::to_string(mib) + ".smg";
  if (!fs::exists(image)) {
    mk::RandomTreeOptions tree;
    tree.files = 80 * mib;
    tree.folders = 5 * mib;
    tree.totalBytes = mib << 20;
    tree.minSize = 100;
    tree.maxSize = 2 << 20;
    mk::WriteBytes(image, mk::BuildPhoneImage(mk::RandomTree(tree), {}));
  }
  Extract(state, image);
  fs::remove(image);
}

BENCHMARK(Realistic)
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
