/*
 * Picks a job's output folder, the -o folder or else the input's own, and StartJobOutput gives it
 * with the input path to the file system.
 */
#include "app/base/program_state.h"

#include "platform/paths.h"

namespace veskar::app {

std::string ProgramState::OutputFolderFor(const std::string& inputPath) const {
  if (!options.OutputDir.empty()) return options.OutputDir;
  return platform::FolderOf(inputPath);
}

std::string ProgramState::StartJobOutput(const std::string& inputPath) {
  std::string folder = OutputFolderFor(inputPath);
  fs_->SetJobPaths(inputPath, folder);
  return folder;
}

}  // namespace veskar::app
