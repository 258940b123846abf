#include "fdiold/context.h"

namespace veskar::fdiold {

FdiContext::FdiContext(app::ProgramState& programState, app::RunReporter& runReporter)
    : program(programState), reporter(runReporter), Folders(folders::ADirs(), programState.fs()) {}

void FdiContext::LogLine(std::string_view text) {
  if (Verbose() && Log != nullptr) Log->WriteLine(text);
}

}  // namespace veskar::fdiold
