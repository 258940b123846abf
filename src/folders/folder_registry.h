#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "folders/folder_tables.h"
#include "platform/file_system.h"

namespace veskar::folders {

// One registered folder, or one file waiting to be moved into its folder.
struct TUDir {
  // Registered folder: its path relative to the output folder ("/" separated).
  // Pending move: the full path under which the file was written.
  std::string Path;
  std::uint16_t Folder = 0;
};
using TUDirList = std::vector<TUDir>;

// A folder entry's name without extension and without any path part, by the
// phone's own rule ("\" and ":" separate, "." starts the extension).
std::string FolderEntryName(std::string_view name);

// The folders of one partition: its fixed table of well-known folders, the
// folders that its entries declare (numbered down from 0xFFFE), and the files
// that wait in "Phone" until their folder is declared.
class FolderRegistry {
 public:
  // A run registers at most this many folders; later folder entries are ignored.
  static constexpr std::size_t kMaxFolders = 0xFFFE - 60;

  FolderRegistry(const FolderTable& table, platform::FileSystem& fs);

  void SetOutputFolder(std::string outputFolder) { output_ = std::move(outputFolder); }
  const std::string& OutputFolder() const { return output_; }

  void ResetFolders();
  void RegisterFolder(std::uint16_t folder, std::string_view name);
  // The registered path of a declared folder number.
  bool LookupFolder(std::uint16_t folder, std::string& path) const;

  struct Resolved {
    std::string FolderPath;          // full path of the folder, created when missing
    bool UnregisteredPhone = false;  // "Phone" taken for a number not registered
  };
  Resolved ResolveFolder(std::uint16_t folder);

  void QueuePendingMove(std::string path, std::uint16_t folder);
  void MovePendingFiles();
  // Releases both lists at the end of a run.
  void Release();

  const TUDirList& FolderList() const { return folders_; }
  const TUDirList& PendingMoves() const { return pending_; }
  std::uint16_t NextFolder() const { return next_; }

 private:
  // The table entry as a relative path with "/" separators.
  std::string TablePath(std::uint16_t folder) const;

  const FolderTable& table_;
  platform::FileSystem& fs_;
  std::string output_;
  TUDirList folders_;
  TUDirList pending_;
  std::uint16_t next_ = 0xFFFE;
  // Index into folders_ by folder number (-1: not registered); numbers are
  // given out once per run, so the first match is the only one.
  std::vector<std::int32_t> index_;
};

}  // namespace veskar::folders
