#include "platform/file_bytes.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>
#include <utility>

namespace veskar::platform {
namespace {

// One transparent huge page: smaller contents take new[].
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Storage of at least `size` bytes in an anonymous mapping that the kernel
// may back with huge pages; nullptr when it cannot be mapped.
std::uint8_t* MapAnonymous(std::size_t size) {
  void* at = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) return nullptr;
  // Only advice: a kernel without huge pages still gives small ones.
  ::madvise(at, size, MADV_HUGEPAGE);
  return static_cast<std::uint8_t*>(at);
}

}  // namespace

FileBytes::FileBytes(std::vector<std::uint8_t> bytes) {
  *this = Uninitialised(bytes.size());
  std::copy(bytes.begin(), bytes.end(), data_);
}

FileBytes FileBytes::Uninitialised(std::size_t size) {
  FileBytes result;
  result.size_ = size;
  if (size >= kHugePage) {
    result.data_ = MapAnonymous(size);
    if (result.data_ == nullptr) throw std::bad_alloc();
    result.mappedSize_ = size;
  } else {
    // new[] without () leaves bytes unset: they are all about to be read.
    result.data_ = new std::uint8_t[size == 0 ? 1 : size];
  }
  return result;
}

FileBytes::FileBytes(FileBytes&& other) noexcept {
  *this = std::move(other);
}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
  if (this == &other) return *this;
  Reset();
  data_ = std::exchange(other.data_, nullptr);
  size_ = std::exchange(other.size_, 0);
  mappedSize_ = std::exchange(other.mappedSize_, 0);
  return *this;
}

FileBytes::~FileBytes() {
  Reset();
}

void FileBytes::Reset() {
  if (mappedSize_ != 0) {
    ::munmap(data_, mappedSize_);
  } else {
    delete[] data_;
  }
  data_ = nullptr;
  size_ = 0;
  mappedSize_ = 0;
}

}  // namespace veskar::platform
