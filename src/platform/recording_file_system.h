#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/forwarding_file_system.h"

namespace veskar::platform {

// The file system under it, with the files that are left in the end known:
// every file created or opened for writing is recorded under its path, a
// deleted file is forgotten and a moved one follows its move. What a job
// leaves is thus known without listing its output folder, which may hold
// files of earlier runs.
class RecordingFileSystem final : public ForwardingFileSystem {
 public:
  explicit RecordingFileSystem(std::unique_ptr<FileSystem> inner);

  // The files written since the last TakeWritten: for each, the path it is
  // at now and the path it was written at (which differ after a move), as
  // the program gave them. They start again empty.
  std::map<std::string, std::string> TakeWritten() { return std::exchange(written_, {}); }

  std::unique_ptr<ByteFile> CreateReplace(const std::string& path) override;
  std::unique_ptr<ByteFile> OpenAppend(const std::string& path) override;
  bool DeleteFile(const std::string& path) override;
  bool MoveFile(const std::string& from, const std::string& to) override;

 private:
  std::map<std::string, std::string> written_;
};

}  // namespace veskar::platform
