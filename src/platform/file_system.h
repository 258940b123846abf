#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/file_bytes.h"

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
  // The whole file as a read-only mapping; empty when this file cannot be
  // mapped (then it is read).
  virtual FileBytes MapAll() { return {}; }

  void Write(std::string_view text) {
    Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }
};

// Files and folders. Every path passed in is held in the program's code page
// and is converted to the native encoding here, so that every byte the
// program reads or writes goes through this one layer. Tests replace parts
// of it to simulate failing disks.
class FileSystem {
 public:
  explicit FileSystem(CodePage page = CodePage::Utf8) : page_(page) {}
  virtual ~FileSystem() = default;

  CodePage codePage() const { return page_; }
  void setCodePage(CodePage page) { page_ = page; }
  std::string Native(const std::string& path) const { return CodePageToUtf8(path, page_); }

  virtual std::unique_ptr<ByteFile> OpenRead(const std::string& path);
  // Creates the file, or empties it when it exists.
  virtual std::unique_ptr<ByteFile> CreateReplace(const std::string& path);
  // Opens an existing file for writing at its end.
  virtual std::unique_ptr<ByteFile> OpenAppend(const std::string& path);

  // The whole file, mapped where possible.
  FileBytes ReadAll(const std::string& path);
  // Creates or replaces the file with exactly these bytes; raises on failure.
  void Save(const std::string& path, std::span<const std::uint8_t> bytes);
  // The same, but reports failure instead of raising; only the output
  // limit of the job (OutputLimitError) still raises.
  bool TrySave(const std::string& path, std::span<const std::uint8_t> bytes);

  // A file that is not a folder.
  virtual bool FileExists(const std::string& path);
  virtual bool FolderExists(const std::string& path);
  // Creates one folder whose parent exists; true when it exists afterwards.
  virtual bool CreateFolder(const std::string& path);
  // Creates a folder with every missing folder above it.
  virtual bool CreateFolderTree(const std::string& path);
  virtual bool DeleteFile(const std::string& path);
  // Moves a file; fails when the target exists or no file (a folder is
  // none) exists under the source.
  virtual bool MoveFile(const std::string& from, const std::string& to);

 private:
  CodePage page_;
};

}  // namespace veskar::platform
