#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"
#include "platform/file_bytes.h"
#include "platform/io_error.h"
#include "platform/output_root.h"

// What the program asks of the system: the file system layer that every read
// and write goes through, the output folder below which no link is followed,
// input/output errors, code pages, safe names and "/" paths.
namespace veskar::platform {

// An open byte file. Every failure raises IoError naming the file's path.
class ByteFile {
 public:
  virtual ~ByteFile() = default;
  ByteFile() = default;
  ByteFile(const ByteFile&) = delete;
  ByteFile& operator=(const ByteFile&) = delete;

  // Reads up to out.size() bytes; returns how many were read (0 at the end).
  virtual std::size_t Read(std::span<std::uint8_t> out) = 0;
  // Writes every byte or raises.
  virtual void Write(std::span<const std::uint8_t> bytes) = 0;
  virtual void Seek(std::int64_t position) = 0;
  virtual std::int64_t Position() = 0;
  virtual std::int64_t Size() = 0;
  virtual void Truncate(std::int64_t length) = 0;
  // Closing twice is harmless; a failing close raises.
  virtual void Close() = 0;
  virtual const std::string& Path() const = 0;

  void Write(std::string_view text) {
    Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }
};

// Files and folders: every byte the program reads or writes goes through
// this one layer. A job tells it its input file and its output folder, both
// as the user gave them. Everything below the output folder is created,
// opened, removed and moved relative to that folder without following any
// symbolic link (OutputRoot), and the names below it, held in the program's
// code page, are converted to the native encoding here. Any other path (the
// input, the output folder itself, paths of no job) is used as given.
// Tests replace parts of it to simulate failing disks.
class FileSystem {
 public:
  explicit FileSystem(CodePage page = CodePage::Utf8,
                      OutputRoot::Lookup lookup = OutputRoot::Lookup::Kernel)
      : page_(page), lookup_(lookup) {}
  virtual ~FileSystem() = default;

  CodePage codePage() const { return page_; }
  void setCodePage(CodePage page) { page_ = page; }

  // The paths of the job that starts; the output folder is opened when first
  // needed. Virtual so that a file system standing in front of another
  // passes them on.
  virtual void SetJobPaths(std::string input, std::string outputFolder);
  // Closes the output folder at the end of a job, so that nothing holds it
  // (a removable disk) between jobs; its paths stay known for the messages.
  virtual void ReleaseOutputFolder() {
    if (root_) root_->Release();
  }
  // A path as the system takes it.
  std::string Native(const std::string& path) const;
  // A text of the program (names in the code page, the job's paths as given
  // at its start) in UTF-8, for the screen and the trace.
  std::string ToUtf8(std::string_view text) const;

  virtual std::unique_ptr<ByteFile> OpenRead(const std::string& path);
  // Creates the file, or empties it when it exists.
  virtual std::unique_ptr<ByteFile> CreateReplace(const std::string& path);
  // Opens an existing file for writing at its end.
  virtual std::unique_ptr<ByteFile> OpenAppend(const std::string& path);

  // The whole file, read into memory; raises when it cannot be read whole.
  FileBytes ReadAll(const std::string& path);
  // Creates or replaces the file with exactly these bytes; raises on failure.
  void Save(const std::string& path, std::span<const std::uint8_t> bytes);
  // The same, but returns the error instead of raising it (nothing when the
  // file was saved); only the output limit of the job (OutputLimitError)
  // still raises.
  std::optional<IoError> TrySave(const std::string& path, std::span<const std::uint8_t> bytes);

  // A file that is not a folder.
  virtual bool FileExists(const std::string& path);
  // The size of such a file, without opening it; nothing when there is none.
  virtual std::optional<std::int64_t> SizeOfFile(const std::string& path);
  virtual bool FolderExists(const std::string& path);
  // A folder that holds at least one entry, or that cannot be listed.
  virtual bool FolderHasEntries(const std::string& path);
  // Creates one folder whose parent exists; true when it exists afterwards.
  virtual bool CreateFolder(const std::string& path);
  // Creates a folder with every missing folder above it.
  virtual bool CreateFolderTree(const std::string& path);
  // Makes a job's output folder when it is missing and checks that files
  // can be made in it; raises IoError with the system's reason otherwise, so
  // that a folder that takes no file ends the job before anything is read.
  virtual void PrepareOutputFolder(const std::string& path);
  virtual bool DeleteFile(const std::string& path);
  // Moves a file; fails when the target exists or no file (a folder is
  // none) exists under the source.
  virtual bool MoveFile(const std::string& from, const std::string& to);

 private:
  // The part of `path` below the job's output folder, when it lies there.
  std::optional<std::string_view> Below(const std::string& path) const;
  std::string NativeBelow(std::string_view below) const { return CodePageToUtf8(below, page_); }
  // The error of a failed call on `path`, with errno as the call left it; a
  // symbolic link on the way is named.
  [[noreturn]] void ThrowBelow(const std::string& path, std::string_view below);

  CodePage page_;
  OutputRoot::Lookup lookup_;
  std::string input_;
  std::unique_ptr<OutputRoot> root_;
};

}  // namespace veskar::platform
