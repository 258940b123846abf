#include "app/base/program_state.h"

#include "platform/paths.h"

namespace veskar::app {

std::string ProgramState::OutputFolderFor(const std::string& inputPath) const {
  if (!options.OutputDir.empty()) return options.OutputDir;
  return platform::FolderOf(inputPath);
}

}  // namespace veskar::app
