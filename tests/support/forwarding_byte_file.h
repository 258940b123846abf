#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "platform/file_system.h"

namespace veskar::testing {

// A file that passes every operation on to the file it wraps; a test's file
// overrides only the operations it makes fail or watches.
class ForwardingByteFile : public platform::ByteFile {
 public:
  explicit ForwardingByteFile(std::unique_ptr<platform::ByteFile> inner)
      : inner_(std::move(inner)) {}

  using ByteFile::Write;
  std::size_t Read(std::span<std::uint8_t> out) override { return inner_->Read(out); }
  void Write(std::span<const std::uint8_t> bytes) override { inner_->Write(bytes); }
  void Seek(std::int64_t position) override { inner_->Seek(position); }
  std::int64_t Position() override { return inner_->Position(); }
  std::int64_t Size() override { return inner_->Size(); }
  void Truncate(std::int64_t length) override { inner_->Truncate(length); }
  void Close() override { inner_->Close(); }
  const std::string& Path() const override { return inner_->Path(); }

 protected:
  platform::ByteFile& inner() { return *inner_; }

 private:
  std::unique_ptr<platform::ByteFile> inner_;
};

}  // namespace veskar::testing
