/*
 * Builds the job's context and reads unit data through its reusable UnitBuffer, optionally
 * recording where appended bytes lie in the image.
 */
#include "fdiold/context.h"

#include "fdiold/assembler.h"

namespace veskar::fdiold {

FdiContext::FdiContext(app::ProgramState& programState, app::RunReporter& runReporter)
    : program(programState), reporter(runReporter), Folders(folders::ADirs(), programState.fs()) {}

std::span<const std::uint8_t> FdiContext::ReadUnitBytes(const TFDIUnit& unit) {
  // Grown once to kBufferSize and never shrunk, so later reads reuse the same memory.
  if (UnitBuffer.size() < kBufferSize) UnitBuffer.resize(kBufferSize);
  const std::size_t length = ReadUnitData(Image, unit, UnitBuffer);
  return std::span<const std::uint8_t>(UnitBuffer.data(), length);
}

void FdiContext::AppendUnitBytes(const TFDIUnit& unit, std::vector<std::uint8_t>& bytes,
                                 std::size_t limit, std::vector<evidence::ByteRun>* runs) {
  const std::size_t before = bytes.size();
  AppendCapped(bytes, ReadUnitBytes(unit), limit);
  if (runs != nullptr) {
    // Runs cover only the bytes actually appended, which AppendCapped may cut short, placed at
    // offset `before` within `bytes`.
    Image.AppendRuns(UnitData(Image, unit).Start(), bytes.size() - before, before, *runs);
  }
}

}  // namespace veskar::fdiold
