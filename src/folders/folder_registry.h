#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "folders/folder_tables.h"
#include "platform/file_system.h"

// The phone folders of both partitions: their fixed tables, the folders a
// partition declares, and the files that wait for their folder.
namespace veskar::folders {

// A file waiting in "Phone" to be moved into its folder: the full path under
// which it was written, and the folder number its header named.
struct PendingMove {
  std::string Path;
  std::uint16_t Folder = 0;
};
using PendingMoveList = std::vector<PendingMove>;

// One registered folder. Only its own name is kept, with the place it was
// declared in: folders may nest as deep as there are numbers, and a whole
// path per folder would grow with the square of that depth.
struct DeclaredFolder {
  // What Parent means when it is no index into the folder list.
  static constexpr std::int32_t kInTable = -1;  // inside table folder TableFolder
  static constexpr std::int32_t kAtTop = -2;    // directly below the output folder

  std::uint16_t Folder = 0;
  // Index of the enclosing declared folder in the folder list, or kInTable,
  // or kAtTop; an enclosing folder is always registered before the folders
  // inside it.
  std::int32_t Parent = kAtTop;
  std::uint16_t TableFolder = 0;
  // The entry's name made fit for a path.
  std::string Name;
  // Length of the folder's whole relative path.
  std::size_t PathLength = 0;
};
using DeclaredFolderList = std::vector<DeclaredFolder>;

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

  void SetOutputFolder(std::string outputFolder);
  const std::string& OutputFolder() const { return output_; }

  void ResetFolders();
  void RegisterFolder(std::uint16_t folder, std::string_view name);
  // The registered path of a declared folder number, relative to the output
  // folder ("/" separated).
  bool LookupFolder(std::uint16_t folder, std::string& path) const;

  struct Resolved {
    std::string FolderPath;          // full path of the folder, created when missing
    bool UnregisteredPhone = false;  // "Phone" taken for a number not registered
  };
  Resolved ResolveFolder(std::uint16_t folder);

  void QueuePendingMove(std::string path, std::uint16_t folder);
  // A file that MovePendingFiles moved: where it was, where it is now.
  using MovedFile = std::function<void(const std::string& from, const std::string& to)>;
  // Tells `moved`, when given, of every move that succeeds.
  void MovePendingFiles(const MovedFile& moved = nullptr);
  // Releases both lists at the end of a run.
  void Release();

  const DeclaredFolderList& FolderList() const { return folders_; }
  const PendingMoveList& PendingMoves() const { return pending_; }
  std::uint16_t NextFolder() const { return next_; }

 private:
  // The table entry as a relative path with "/" separators.
  std::string TablePath(std::uint16_t folder) const;
  // Writes the relative path of folders_[at] into out[base, base + its
  // length), from its end up to the folder `shared`, whose own path is in
  // place before it already; entirely when `shared` is no index.
  void WritePath(std::int32_t at, std::int32_t shared, std::string& out, std::size_t base) const;
  // Makes full_ the full path of folders_[at]. Only the part below the folder
  // it shares with the path held before is written, so that building the
  // paths of nested folders one after another costs no more than their names.
  void HoldPath(std::int32_t at);
  void ForgetPath();

  const FolderTable& table_;
  platform::FileSystem& fs_;
  std::string output_;
  DeclaredFolderList folders_;
  PendingMoveList pending_;
  std::uint16_t next_ = 0xFFFE;
  // Index into folders_ by folder number (-1: not registered); numbers are
  // given out once per run, so the first match is the only one.
  std::vector<std::int32_t> index_;
  // output_ + "/" + the relative path of folders_[held_] (-1: of none yet).
  std::string full_;
  std::int32_t held_ = -1;
};

}  // namespace veskar::folders
