#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "platform/forwarding_file_system.h"
#include "platform/io_error.h"

namespace veskar::platform {

// What one job may write into its output folder, and what it has written:
// every byte written to a file counts, and so does every zero byte a file is
// extended with.
class OutputBudget {
 public:
  static constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

  explicit OutputBudget(std::uint64_t limit = kNoLimit) : limit_(limit) {}

  std::uint64_t limit() const { return limit_; }
  std::uint64_t written() const { return written_; }

  // Counts `bytes` that are about to be written to `path`. Bytes that would
  // take the job past its limit are not counted: OutputLimitError is raised
  // and they must not be written.
  void Charge(const std::string& path, std::uint64_t bytes) {
    if (bytes > limit_ - written_) throw OutputLimitError(path, limit_);
    written_ += bytes;
  }

  // Decides on a file of `bytes` that the job can do without (a raw dump):
  // true when it is held back, which is when it would take the job past half
  // its limit or an earlier one was held back. Half, because these files come
  // first in a job and the files they stand beside must keep room. A file
  // that is not held back is charged when it is written.
  bool HoldBack(std::uint64_t bytes);
  std::uint64_t heldBackFiles() const { return heldBackFiles_; }
  std::uint64_t heldBackBytes() const { return heldBackBytes_; }

 private:
  std::uint64_t limit_;
  std::uint64_t written_ = 0;
  std::uint64_t heldBackFiles_ = 0;
  std::uint64_t heldBackBytes_ = 0;
};

// The file system under it, with every byte written charged to a budget.
// Every call is passed on; files opened for writing are wrapped so that
// their writes and extensions are counted before they happen.
class BudgetedFileSystem final : public ForwardingFileSystem {
 public:
  BudgetedFileSystem(std::unique_ptr<FileSystem> inner, OutputBudget& budget);

  std::unique_ptr<ByteFile> CreateReplace(const std::string& path) override;
  std::unique_ptr<ByteFile> OpenAppend(const std::string& path) override;

 private:
  OutputBudget& budget_;
};

}  // namespace veskar::platform
