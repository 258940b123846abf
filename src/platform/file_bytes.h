#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace veskar::platform {

// The whole content of a file, read once into memory and never changed.
// Large contents live in an anonymous mapping advised to use huge pages: a
// page fault costs about as much for 2 MiB as for 4 KiB, and reading an
// image into small pages faults once per 4 KiB. The bytes are a copy, not a
// mapping of the file, so another program that shortens the file, or a
// medium that fails, cannot take them away while a job reads them.
class FileBytes {
 public:
  FileBytes() = default;
  // Holds these bytes (implicit, so that byte vectors stand for file contents).
  FileBytes(std::vector<std::uint8_t> bytes);  // NOLINT(google-explicit-constructor)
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

  // The storage of an Uninitialised() buffer.
  std::uint8_t* MutableData() { return data_; }

 private:
  void Reset();

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  // Length of the anonymous mapping that holds the bytes; 0 when new[] does.
  std::size_t mappedSize_ = 0;
};

}  // namespace veskar::platform
