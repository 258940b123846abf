#include "fdiold/context.h"

namespace veskar::fdiold {

FdiContext::FdiContext(app::ProgramState& programState, app::RunReporter& runReporter)
    : program(programState), reporter(runReporter), Folders(folders::ADirs(), programState.fs()) {}

std::span<const std::uint8_t> FdiContext::ReadUnitBytes(const TFDIUnit& unit) {
  if (UnitBuffer.size() < kBufferSize) UnitBuffer.resize(kBufferSize);
  const std::size_t length = ReadUnitData(Image, unit, UnitBuffer);
  return std::span<const std::uint8_t>(UnitBuffer.data(), length);
}

}  // namespace veskar::fdiold
