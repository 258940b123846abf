#include "platform/recording_file_system.h"

#include <utility>

namespace veskar::platform {

RecordingFileSystem::RecordingFileSystem(std::unique_ptr<FileSystem> inner)
    : FileSystem(inner->codePage()), inner_(std::move(inner)) {}

void RecordingFileSystem::SetJobPaths(std::string input, std::string outputFolder) {
  FileSystem::SetJobPaths(input, outputFolder);
  inner_->SetJobPaths(std::move(input), std::move(outputFolder));
}

void RecordingFileSystem::ReleaseOutputFolder() {
  inner_->ReleaseOutputFolder();
}

std::unique_ptr<ByteFile> RecordingFileSystem::OpenRead(const std::string& path) {
  return inner_->OpenRead(path);
}

// Recorded once the file is open: a file that could not be created is none
// the job left.
std::unique_ptr<ByteFile> RecordingFileSystem::CreateReplace(const std::string& path) {
  std::unique_ptr<ByteFile> file = inner_->CreateReplace(path);
  if (file) written_.insert_or_assign(path, path);
  return file;
}

std::unique_ptr<ByteFile> RecordingFileSystem::OpenAppend(const std::string& path) {
  std::unique_ptr<ByteFile> file = inner_->OpenAppend(path);
  if (file) written_.insert_or_assign(path, path);
  return file;
}

bool RecordingFileSystem::FileExists(const std::string& path) {
  return inner_->FileExists(path);
}

bool RecordingFileSystem::FolderExists(const std::string& path) {
  return inner_->FolderExists(path);
}

bool RecordingFileSystem::FolderHasEntries(const std::string& path) {
  return inner_->FolderHasEntries(path);
}

void RecordingFileSystem::PrepareOutputFolder(const std::string& path) {
  inner_->PrepareOutputFolder(path);
}

bool RecordingFileSystem::CreateFolder(const std::string& path) {
  return inner_->CreateFolder(path);
}

bool RecordingFileSystem::CreateFolderTree(const std::string& path) {
  return inner_->CreateFolderTree(path);
}

bool RecordingFileSystem::DeleteFile(const std::string& path) {
  const bool deleted = inner_->DeleteFile(path);
  if (deleted) written_.erase(path);
  return deleted;
}

bool RecordingFileSystem::MoveFile(const std::string& from, const std::string& to) {
  if (!inner_->MoveFile(from, to)) return false;
  if (const auto node = written_.extract(from)) written_.insert_or_assign(to, node.mapped());
  return true;
}

}  // namespace veskar::platform
