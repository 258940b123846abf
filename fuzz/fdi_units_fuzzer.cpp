// Partition /a/ below the image assembly: unit headers of both views, file
// header records, map tables and maps, the segmentation of each object's
// units into runs, and the writing of files and SEEM records, on a logical
// image made directly from the input. The header tables and the unit data
// the fuzzer writes lie where the reader looks for them, so short inputs
// reach deep.
//
// Input: one flag byte, then the bytes of up to four 0x20000-byte blocks.
//   bit 0: tail marker (48 extra bytes at each block's end)
//   bit 1: "Save all data" (raw dumps)
//   bit 2: "Verbose" (log lines are built; they go nowhere)
//   bit 3: code page 1252 instead of UTF-8
//   bits 4-5: number of blocks - 1
// The rest is cut into one part per block; the first half of a part is the
// start of its block (the header table), the second half ends where the
// unit data end (16 + tail bytes before the block's end). Every other byte
// is 0xFF.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fdiold/collection.h"
#include "fdiold/context.h"
#include "fdiold/driver.h"
#include "fdiold/seem_files.h"
#include "fdiold/segmentation.h"
#include "fuzz_support.h"
#include "platform/io_error.h"

using namespace veskar;

namespace {

class DiscardingLog : public fdiold::LogSink {
 public:
  void WriteLine(std::string_view text) override { bytes_ += text.size() + 2; }

 private:
  std::size_t bytes_ = 0;
};

fdiold::FdiImage ImageFrom(std::span<const std::uint8_t> body, std::size_t blocks,
                           std::int32_t tailExtra) {
  constexpr auto kBlock = static_cast<std::size_t>(fdiold::kSmallBlockSize);
  fuzz::Bytes file(blocks * kBlock, 0xFF);
  std::vector<std::int64_t> offsets;
  const std::size_t part = body.size() / blocks;
  for (std::size_t b = 0; b < blocks; ++b) {
    offsets.push_back(static_cast<std::int64_t>(b * kBlock));
    const auto bytes = body.subspan(b * part, part);
    const std::size_t head = bytes.size() / 2;
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head),
              file.begin() + static_cast<std::ptrdiff_t>(b * kBlock));
    const std::size_t dataEnd = (b + 1) * kBlock - 16 - static_cast<std::size_t>(tailExtra);
    const std::size_t tail = bytes.size() - head;
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(head), bytes.end(),
              file.begin() + static_cast<std::ptrdiff_t>(dataEnd - tail));
  }
  return fdiold::FdiImage(std::move(file), std::move(offsets), fdiold::kSmallBlockSize, tailExtra);
}

// The phases of the extraction driver after the image assembly.
void Extract(fdiold::FdiContext& ctx) {
  const std::uint16_t blocks = ctx.Image.BlockCount();
  if (ctx.SaveAll()) fdiold::DumpExtraUnits(ctx, blocks);

  fdiold::CollectedUnits seems = fdiold::CollectSeemUnits(ctx, blocks);
  for (std::uint32_t n = 0; n <= seems.highest && n < seems.chains.size(); ++n) {
    fdiold::TFileChain& list = seems.chains[n];
    if (list.empty()) continue;
    std::uint16_t instanceCount = 0;
    fdiold::PrepareDataBlocks(list, instanceCount);
    fdiold::WriteSeemFile(ctx, list, static_cast<std::uint16_t>(n), instanceCount);
  }

  fdiold::CollectedUnits files = fdiold::CollectFileUnits(ctx, blocks);
  ctx.Folders.ResetFolders();
  for (std::uint32_t n = 0; n <= files.highest && n < files.chains.size(); ++n) {
    fdiold::TFileChain& chain = files.chains[n];
    if (chain.empty()) continue;
    fdiold::ExtractObject(ctx, static_cast<std::uint16_t>(n), chain);
  }
  ctx.Folders.MovePendingFiles();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  const std::int32_t tailExtra = (flags & 1) != 0 ? 48 : 0;
  const std::size_t blocks = ((flags >> 4) & 3) + 1;

  fuzz::Sandbox& sandbox = fuzz::Sandbox::Get();
  sandbox.Prepare("image.smg", {});
  auto program = sandbox.NewProgram();
  program->options.SaveAll = (flags & 2) != 0 || (flags & 4) != 0;
  program->options.Verbose = (flags & 4) != 0;
  if ((flags & 8) != 0) program->fs().setCodePage(platform::CodePage::Windows1252);

  fuzz::NullReporter reporter;
  DiscardingLog log;
  {
    fdiold::FdiContext ctx(*program, reporter);
    ctx.OutDir = sandbox.OutputDir();
    ctx.Folders.SetOutputFolder(ctx.OutDir);
    ctx.Image = ImageFrom({data + 1, size - 1}, blocks, tailExtra);
    ctx.Log = &log;
    try {
      Extract(ctx);
    } catch (const platform::IoError& error) {
      // A name the file system refuses ends the job this way.
      sandbox.Note(error.what());
    }
  }
  sandbox.Check();
  return 0;
}
