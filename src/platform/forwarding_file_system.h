#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/file_system.h"

namespace veskar::platform {

// A file system in front of another: every call is passed on, so that a
// layer (the output budget, the record of written files) overrides only what
// it changes, and a new operation of FileSystem is passed on in one place.
// The job's paths reach both: the one under it resolves them, this one
// shows them (ToUtf8).
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(std::unique_ptr<FileSystem> inner)
      : FileSystem(inner->codePage()), inner_(std::move(inner)) {}

  // Gives the file system under it back.
  std::unique_ptr<FileSystem> Release() { return std::move(inner_); }

  void SetJobPaths(std::string input, std::string outputFolder) override {
    FileSystem::SetJobPaths(input, outputFolder);
    inner_->SetJobPaths(std::move(input), std::move(outputFolder));
  }
  void ReleaseOutputFolder() override { inner_->ReleaseOutputFolder(); }
  std::unique_ptr<ByteFile> OpenRead(const std::string& path) override {
    return inner_->OpenRead(path);
  }
  std::unique_ptr<ByteFile> CreateReplace(const std::string& path) override {
    return inner_->CreateReplace(path);
  }
  std::unique_ptr<ByteFile> OpenAppend(const std::string& path) override {
    return inner_->OpenAppend(path);
  }
  bool FileExists(const std::string& path) override { return inner_->FileExists(path); }
  std::optional<std::int64_t> SizeOfFile(const std::string& path) override {
    return inner_->SizeOfFile(path);
  }
  bool FolderExists(const std::string& path) override { return inner_->FolderExists(path); }
  bool FolderHasEntries(const std::string& path) override { return inner_->FolderHasEntries(path); }
  bool CreateFolder(const std::string& path) override { return inner_->CreateFolder(path); }
  bool CreateFolderTree(const std::string& path) override { return inner_->CreateFolderTree(path); }
  void PrepareOutputFolder(const std::string& path) override { inner_->PrepareOutputFolder(path); }
  bool DeleteFile(const std::string& path) override { return inner_->DeleteFile(path); }
  bool MoveFile(const std::string& from, const std::string& to) override {
    return inner_->MoveFile(from, to);
  }

 private:
  std::unique_ptr<FileSystem> inner_;
};

}  // namespace veskar::platform
