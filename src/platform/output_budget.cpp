/*
 * Charges every byte a job writes to its OutputBudget before the write happens. BudgetedFileSystem
 * wraps each file from CreateReplace or OpenAppend in a BudgetedFile, whose Write and growing
 * Truncate call Charge first. HoldBack separately decides on optional files against half the
 * limit.
 */
#include "platform/output_budget.h"

namespace veskar::platform {
namespace {

// A file open for writing whose writes are charged to the budget first.
class BudgetedFile final : public ByteFile {
 public:
  BudgetedFile(std::unique_ptr<ByteFile> inner, OutputBudget& budget)
      : inner_(std::move(inner)), budget_(budget) {}

  using ByteFile::Write;
  std::size_t Read(std::span<std::uint8_t> out) override { return inner_->Read(out); }
  void Write(std::span<const std::uint8_t> bytes) override {
    // Charged first: if Charge throws OutputLimitError, nothing reaches the inner file.
    budget_.Charge(inner_->Path(), bytes.size());
    inner_->Write(bytes);
  }
  void Seek(std::int64_t position) override { inner_->Seek(position); }
  std::int64_t Position() override { return inner_->Position(); }
  std::int64_t Size() override { return inner_->Size(); }
  // Extending a file writes zeros, which count as written.
  void Truncate(std::int64_t length) override {
    const std::int64_t size = inner_->Size();
    // Only growth costs: a 10-byte file truncated to 25 charges 15, and shrinking charges nothing.
    if (length > size) budget_.Charge(inner_->Path(), static_cast<std::uint64_t>(length - size));
    inner_->Truncate(length);
  }
  void Close() override { inner_->Close(); }
  const std::string& Path() const override { return inner_->Path(); }

 private:
  std::unique_ptr<ByteFile> inner_;
  OutputBudget& budget_;
};

}  // namespace

bool OutputBudget::HoldBack(std::uint64_t bytes) {
  const std::uint64_t half = limit_ / 2;
  // written_ <= half is tested first so half - written_ cannot wrap. With limit 100 and 30
  // written, 20 bytes pass and 21 are held back, as is every file after one was held back.
  if (heldBackFiles_ == 0 && written_ <= half && bytes <= half - written_) return false;
  ++heldBackFiles_;
  heldBackBytes_ += bytes;
  return true;
}

BudgetedFileSystem::BudgetedFileSystem(std::unique_ptr<FileSystem> inner, OutputBudget& budget)
    : ForwardingFileSystem(std::move(inner)), budget_(budget) {}

std::unique_ptr<ByteFile> BudgetedFileSystem::CreateReplace(const std::string& path) {
  return std::make_unique<BudgetedFile>(ForwardingFileSystem::CreateReplace(path), budget_);
}

std::unique_ptr<ByteFile> BudgetedFileSystem::OpenAppend(const std::string& path) {
  return std::make_unique<BudgetedFile>(ForwardingFileSystem::OpenAppend(path), budget_);
}

}  // namespace veskar::platform
