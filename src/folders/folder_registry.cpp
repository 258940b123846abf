/*
 * Builds output paths for folders declared while files are read, on top of a fixed table of folder
 * paths for numbers up to 60. Each declared folder gets a number counting down from 0xFFFE and an
 * entry holding its safe name, parent entry and full path length; index_ maps every 16-bit number
 * to its entry, or -1. One path string, full_, is kept for the entry held_, and HoldPath rewrites
 * only the part below the folder shared with the path held before.
 */
#include "folders/folder_registry.h"

#include <algorithm>

#include "platform/paths.h"

namespace veskar::folders {

// The extension is cut only when the last '.' comes after every separator: "a\b.txt" becomes "b",
// while "x.y\z" keeps "z" whole.
std::string FolderEntryName(std::string_view name) {
  const auto last = name.find_last_of(".\\:");
  if (last != std::string_view::npos && name[last] == '.') name = name.substr(0, last);
  const auto sep = name.find_last_of("\\:");
  if (sep != std::string_view::npos) name = name.substr(sep + 1);
  return std::string(name);
}

FolderRegistry::FolderRegistry(const FolderTable& table, platform::FileSystem& fs)
    : table_(table), fs_(fs), index_(0x10000, -1) {
  ForgetPath();
}

void FolderRegistry::SetOutputFolder(std::string outputFolder) {
  output_ = std::move(outputFolder);
  ForgetPath();
}

void FolderRegistry::ForgetPath() {
  // full_ begins with the output folder and a '/', so the folder's own path starts at
  // output_.size() + 1.
  full_ = output_ + "/";
  held_ = -1;
}

void FolderRegistry::ResetFolders() {
  // Only the slots of declared folders are reset, not all 65536.
  for (const DeclaredFolder& dir : folders_) index_[dir.Folder] = -1;
  folders_.clear();
  pending_.clear();
  next_ = 0xFFFE;
  ForgetPath();
}

std::string FolderRegistry::TablePath(std::uint16_t folder) const {
  std::string path(table_[folder]);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

// Writes from the back: `end` starts at the path's end and each folder up the parent chain puts
// its name and a '/' before it, stopping at `shared`, whose part of `out` is already right.
void FolderRegistry::WritePath(std::int32_t at, std::int32_t shared, std::string& out,
                               std::size_t base) const {
  std::size_t end = base + folders_[static_cast<std::size_t>(at)].PathLength;
  std::int32_t outermost = at;
  for (std::int32_t i = at; i >= 0 && i != shared;
       i = folders_[static_cast<std::size_t>(i)].Parent) {
    const std::string& name = folders_[static_cast<std::size_t>(i)].Name;
    end -= name.size();
    std::copy(name.begin(), name.end(), out.begin() + static_cast<std::ptrdiff_t>(end));
    out[--end] = '/';
    outermost = i;
  }
  // Only a full walk reaches the top; a top folder whose parent is a table folder gets the table
  // path copied in front of its first '/'.
  if (shared >= 0) return;
  const DeclaredFolder& top = folders_[static_cast<std::size_t>(outermost)];
  if (top.Parent != DeclaredFolder::kInTable) return;
  const std::string table = TablePath(top.TableFolder);
  std::copy(table.begin(), table.end(), out.begin() + static_cast<std::ptrdiff_t>(base));
}

void FolderRegistry::HoldPath(std::int32_t at) {
  if (at == held_) return;
  // Enclosing folders have lower indexes: climbing from the higher of the two
  // meets their lowest shared folder, or passes the top of both.
  std::int32_t shared = at;
  // As parents have lower indexes, the higher of the two steps up until both meet; with nothing
  // held, other is -1 and shared climbs to -1, so the whole path is written.
  for (std::int32_t other = held_; shared >= 0 && shared != other;) {
    if (other > shared) {
      other = folders_[static_cast<std::size_t>(other)].Parent;
    } else {
      shared = folders_[static_cast<std::size_t>(shared)].Parent;
    }
  }
  const std::size_t base = output_.size() + 1;
  // The prefix up to the shared folder survives the resize, as its path begins both strings.
  full_.resize(base + folders_[static_cast<std::size_t>(at)].PathLength);
  WritePath(at, shared, full_, base);
  held_ = at;
}

void FolderRegistry::RegisterFolder(std::uint16_t folder, std::string_view name) {
  if (folders_.size() >= kMaxFolders) return;
  DeclaredFolder declared;
  declared.Folder = next_;
  declared.Name = platform::SafeName(FolderEntryName(name));
  std::size_t parentLength = 0;
  if (folder <= 60) {
    declared.Parent = DeclaredFolder::kInTable;
    declared.TableFolder = folder;
    // The table's raw length serves, as TablePath only swaps separators.
    parentLength = table_[folder].size();
  } else if (const std::int32_t parent = index_[folder]; parent >= 0) {
    declared.Parent = parent;
    parentLength = folders_[static_cast<std::size_t>(parent)].PathLength;
  }
  // A number that is not registered has an empty path, so the folder lies at
  // the top; it stays there even when that number is given out later.
  declared.PathLength = parentLength + 1 + declared.Name.size();
  const auto at = static_cast<std::int32_t>(folders_.size());
  index_[next_] = at;
  folders_.push_back(std::move(declared));
  --next_;

  // full_ must hold the new folder's path before the tree is created.
  HoldPath(at);
  fs_.CreateFolderTree(full_);
}

bool FolderRegistry::LookupFolder(std::uint16_t folder, std::string& path) const {
  const std::int32_t at = index_[folder];
  if (at < 0) {
    path.clear();
    return false;
  }
  path.assign(folders_[static_cast<std::size_t>(at)].PathLength, '\0');
  WritePath(at, -1, path, 0);
  return true;
}

FolderRegistry::Resolved FolderRegistry::ResolveFolder(std::uint16_t folder) {
  Resolved result;
  // Table numbers go straight to the table; an unknown number falls back to table folder 0 and is
  // flagged.
  if (folder <= 60) {
    result.FolderPath = output_ + "/" + TablePath(folder);
  } else if (const std::int32_t at = index_[folder]; at >= 0) {
    HoldPath(at);
    result.FolderPath = full_;
  } else {
    result.FolderPath = output_ + "/" + TablePath(0);
    result.UnregisteredPhone = true;
  }
  if (!fs_.FolderExists(result.FolderPath)) fs_.CreateFolderTree(result.FolderPath);
  return result;
}

void FolderRegistry::QueuePendingMove(std::string path, std::uint16_t folder) {
  pending_.push_back({std::move(path), folder});
}

void FolderRegistry::MovePendingFiles(const MovedFile& moved) {
  for (const PendingMove& move : pending_) {
    const std::int32_t at = index_[move.Folder];
    // Moves queued for numbers still not declared are skipped; the queue itself is emptied only by
    // ResetFolders and Release.
    if (at < 0) continue;
    HoldPath(at);
    const std::string target = full_ + "/" + platform::FileNamePart(move.Path);
    // The callback runs only for a move that succeeded, and only when one is set.
    if (fs_.MoveFile(move.Path, target) && moved) moved(move.Path, target);
  }
}

void FolderRegistry::Release() {
  for (const DeclaredFolder& dir : folders_) index_[dir.Folder] = -1;
  // Assigning empty containers and shrinking full_ gives back their memory, which clear() in
  // ResetFolders keeps.
  folders_ = {};
  pending_ = {};
  ForgetPath();
  full_.shrink_to_fit();
}

}  // namespace veskar::folders
