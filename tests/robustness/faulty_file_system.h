#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "forwarding_byte_file.h"
#include "platform/file_system.h"
#include "platform/io_error.h"

namespace veskar::testing {

// The real file system with faults switched on by tests: names it refuses,
// and a disk that fills up after a given number of bytes.
class FaultyFileSystem : public platform::FileSystem {
 public:
  // Paths whose files cannot be created or opened for writing, as a name
  // that the file system does not accept.
  std::function<bool(const std::string&)> refuse;
  // Bytes that every file written from now on may still take together; a
  // write that needs more writes what fits and fails. Negative: no limit.
  std::int64_t freeBytes = -1;

  std::unique_ptr<platform::ByteFile> CreateReplace(const std::string& path) override {
    if (refuse && refuse(path)) platform::ThrowIoError(path, EINVAL);
    return std::make_unique<File>(*this, FileSystem::CreateReplace(path));
  }
  std::unique_ptr<platform::ByteFile> OpenAppend(const std::string& path) override {
    if (refuse && refuse(path)) platform::ThrowIoError(path, EINVAL);
    return std::make_unique<File>(*this, FileSystem::OpenAppend(path));
  }

 private:
  class File final : public ForwardingByteFile {
   public:
    File(FaultyFileSystem& fs, std::unique_ptr<platform::ByteFile> inner)
        : ForwardingByteFile(std::move(inner)), fs_(fs) {}
    using ByteFile::Write;
    void Write(std::span<const std::uint8_t> bytes) override {
      std::size_t fits = bytes.size();
      if (fs_.freeBytes >= 0 && static_cast<std::uint64_t>(fs_.freeBytes) < fits) {
        fits = static_cast<std::size_t>(fs_.freeBytes);
      }
      inner().Write(bytes.first(fits));
      if (fs_.freeBytes >= 0) fs_.freeBytes -= static_cast<std::int64_t>(fits);
      if (fits < bytes.size()) platform::ThrowIoError(Path(), ENOSPC);
    }

   private:
    FaultyFileSystem& fs_;
  };
};

}  // namespace veskar::testing
