#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace veskar::platform {

// The whole content of a file, read once and never changed. A regular file
// is mapped read-only: the pages come straight from the page cache, where
// reading into fresh memory would fault in and copy every page of an image
// that may be hundreds of MiB. Other contents (tests, files that cannot be
// mapped) are held in memory.
class FileBytes {
 public:
  FileBytes() = default;
  // Holds these bytes (implicit, so that byte vectors stand for file contents).
  FileBytes(std::vector<std::uint8_t> bytes);  // NOLINT(google-explicit-constructor)
  // Maps `size` bytes of the open file `fd`; empty when the file cannot be mapped.
  static FileBytes Map(int fd, std::size_t size);
  // `size` bytes of storage that the caller fills (not set to zero).
  static FileBytes Uninitialised(std::size_t size);

  FileBytes(FileBytes&& other) noexcept;
  FileBytes& operator=(FileBytes&& other) noexcept;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes();

  std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::uint8_t operator[](std::size_t i) const { return data_[i]; }
  bool IsMapped() const { return mapped_; }

  // The storage of an Uninitialised() buffer, and its shortening to what was read.
  std::uint8_t* MutableData() { return owned_.get(); }
  void Shrink(std::size_t size);

 private:
  void Reset();

  std::unique_ptr<std::uint8_t[]> owned_;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mappedSize_ = 0;
  bool mapped_ = false;
};

}  // namespace veskar::platform
