/*
 * Each forwarded call runs first, and the map from current path to first-written path changes only
 * if that call succeeded. A failed create, delete or move leaves the record as it was.
 */
#include "platform/recording_file_system.h"

#include <utility>

namespace veskar::platform {

RecordingFileSystem::RecordingFileSystem(std::unique_ptr<FileSystem> inner)
    : ForwardingFileSystem(std::move(inner)) {}

// Recorded once the file is open: a file that could not be created is none
// the job left.
std::unique_ptr<ByteFile> RecordingFileSystem::CreateReplace(const std::string& path) {
  std::unique_ptr<ByteFile> file = ForwardingFileSystem::CreateReplace(path);
  // Opening the same path again keeps a single entry, which now maps the path to itself.
  if (file) written_.insert_or_assign(path, path);
  return file;
}

std::unique_ptr<ByteFile> RecordingFileSystem::OpenAppend(const std::string& path) {
  std::unique_ptr<ByteFile> file = ForwardingFileSystem::OpenAppend(path);
  if (file) written_.insert_or_assign(path, path);
  return file;
}

bool RecordingFileSystem::DeleteFile(const std::string& path) {
  const bool deleted = ForwardingFileSystem::DeleteFile(path);
  if (deleted) written_.erase(path);
  return deleted;
}

bool RecordingFileSystem::MoveFile(const std::string& from, const std::string& to) {
  if (!ForwardingFileSystem::MoveFile(from, to)) return false;
  // extract removes the old key but keeps its value. A file written at "a", moved to "b" and then
  // to "c", ends up as c -> a. A file that was never recorded stays unrecorded after a move, and
  // an entry already at `to` is replaced.
  if (const auto node = written_.extract(from)) written_.insert_or_assign(to, node.mapped());
  return true;
}

}  // namespace veskar::platform
