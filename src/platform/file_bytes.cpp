#include "platform/file_bytes.h"

#include <sys/mman.h>

#include <algorithm>
#include <utility>

namespace veskar::platform {

FileBytes::FileBytes(std::vector<std::uint8_t> bytes) {
  *this = Uninitialised(bytes.size());
  std::copy(bytes.begin(), bytes.end(), owned_.get());
}

FileBytes FileBytes::Map(int fd, std::size_t size) {
  FileBytes result;
  if (size == 0) return result;
  // Populated at once: one call maps every page instead of a fault per page.
  void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (at == MAP_FAILED) return result;
  result.data_ = static_cast<const std::uint8_t*>(at);
  result.size_ = size;
  result.mappedSize_ = size;
  result.mapped_ = true;
  return result;
}

FileBytes FileBytes::Uninitialised(std::size_t size) {
  FileBytes result;
  // new[] without () leaves bytes unset: they are all about to be read.
  result.owned_.reset(new std::uint8_t[size == 0 ? 1 : size]);
  result.data_ = result.owned_.get();
  result.size_ = size;
  return result;
}

FileBytes::FileBytes(FileBytes&& other) noexcept {
  *this = std::move(other);
}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
  if (this == &other) return *this;
  Reset();
  owned_ = std::move(other.owned_);
  data_ = std::exchange(other.data_, nullptr);
  size_ = std::exchange(other.size_, 0);
  mappedSize_ = std::exchange(other.mappedSize_, 0);
  mapped_ = std::exchange(other.mapped_, false);
  return *this;
}

FileBytes::~FileBytes() {
  Reset();
}

void FileBytes::Shrink(std::size_t size) {
  size_ = std::min(size, size_);
}

void FileBytes::Reset() {
  if (mapped_) ::munmap(const_cast<std::uint8_t*>(data_), mappedSize_);
  owned_.reset();
  data_ = nullptr;
  size_ = 0;
  mappedSize_ = 0;
  mapped_ = false;
}

}  // namespace veskar::platform
