#include "folders/folder_registry.h"

#include "platform/paths.h"

namespace veskar::folders {

std::string FolderEntryName(std::string_view name) {
  const auto last = name.find_last_of(".\\:");
  if (last != std::string_view::npos && name[last] == '.') name = name.substr(0, last);
  const auto sep = name.find_last_of("\\:");
  if (sep != std::string_view::npos) name = name.substr(sep + 1);
  return std::string(name);
}

FolderRegistry::FolderRegistry(const FolderTable& table, platform::FileSystem& fs)
    : table_(table), fs_(fs), index_(0x10000, -1) {}

void FolderRegistry::ResetFolders() {
  for (const TUDir& dir : folders_) index_[dir.Folder] = -1;
  folders_.clear();
  pending_.clear();
  next_ = 0xFFFE;
}

std::string FolderRegistry::TablePath(std::uint16_t folder) const {
  std::string path(table_[folder]);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

void FolderRegistry::RegisterFolder(std::uint16_t folder, std::string_view name) {
  if (folders_.size() >= kMaxFolders) return;
  std::string parent;
  if (folder <= 60) {
    parent = TablePath(folder);
  } else {
    LookupFolder(folder, parent);
  }
  const std::string path = parent + "/" + platform::SafeName(FolderEntryName(name));
  index_[next_] = static_cast<std::int32_t>(folders_.size());
  folders_.push_back({path, next_});
  --next_;
  fs_.CreateFolderTree(output_ + "/" + path);
}

bool FolderRegistry::LookupFolder(std::uint16_t folder, std::string& path) const {
  const std::int32_t at = index_[folder];
  if (at < 0) {
    path.clear();
    return false;
  }
  path = folders_[static_cast<std::size_t>(at)].Path;
  return true;
}

FolderRegistry::Resolved FolderRegistry::ResolveFolder(std::uint16_t folder) {
  Resolved result;
  std::string relative;
  if (folder <= 60) {
    relative = TablePath(folder);
  } else if (!LookupFolder(folder, relative)) {
    relative = TablePath(0);
    result.UnregisteredPhone = true;
  }
  result.FolderPath = output_ + "/" + relative;
  if (!fs_.FolderExists(result.FolderPath)) fs_.CreateFolderTree(result.FolderPath);
  return result;
}

void FolderRegistry::QueuePendingMove(std::string path, std::uint16_t folder) {
  pending_.push_back({std::move(path), folder});
}

void FolderRegistry::MovePendingFiles() {
  for (const TUDir& move : pending_) {
    std::string registered;
    if (!LookupFolder(move.Folder, registered)) continue;
    const std::string target = output_ + "/" + registered + "/" + platform::FileNamePart(move.Path);
    fs_.MoveFile(move.Path, target);
  }
}

void FolderRegistry::Release() {
  for (const TUDir& dir : folders_) index_[dir.Folder] = -1;
  folders_ = {};
  pending_ = {};
}

}  // namespace veskar::folders
