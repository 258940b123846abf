#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "forwarding_byte_file.h"
#include "platform/file_system.h"
#include "platform/io_error.h"

namespace veskar::testing {

// The real file system, where another program shortens a file while a job
// reads it, or the medium fails: before read number `atRead` (0 the first,
// counted over every opening of the files that `hit` names) the file on disk
// is cut to `toBytes` bytes, or with `fails` the read raises the medium's
// error (EIO) instead.
class ShrinkingFileSystem : public platform::FileSystem {
 public:
  std::function<bool(const std::string&)> hit;
  int atRead = 0;
  std::int64_t toBytes = 0;
  bool fails = false;

  std::unique_ptr<platform::ByteFile> OpenRead(const std::string& path) override {
    auto file = FileSystem::OpenRead(path);
    if (!hit || !hit(path)) return file;
    return std::make_unique<File>(*this, std::move(file), Native(path));
  }

 private:
  class File final : public ForwardingByteFile {
   public:
    File(ShrinkingFileSystem& fs, std::unique_ptr<platform::ByteFile> inner, std::string native)
        : ForwardingByteFile(std::move(inner)), fs_(fs), native_(std::move(native)) {}
    using ByteFile::Write;
    std::size_t Read(std::span<std::uint8_t> out) override {
      if (fs_.reads_++ == fs_.atRead) {
        if (fs_.fails) platform::ThrowIoError(Path(), EIO);
        if (::truncate(native_.c_str(), fs_.toBytes) != 0) platform::ThrowIoError(Path());
      }
      return ForwardingByteFile::Read(out);
    }

   private:
    ShrinkingFileSystem& fs_;
    std::string native_;
  };

  int reads_ = 0;
};

}  // namespace veskar::testing
