#include "cli/listing.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "cli/printable.h"

namespace veskar::cli {

std::unique_ptr<platform::FileSystem> Listing::Layer(std::unique_ptr<platform::FileSystem> disk,
                                                     bool keepBytes) {
  disk_ = std::move(disk);
  using Contents = platform::MemoryFileSystem::Contents;
  auto memory = std::make_unique<platform::MemoryFileSystem>(
      keepBytes ? Contents::Kept : Contents::SizesOnly, disk_.get());
  memory->setCodePage(disk_->codePage());
  memory_ = memory.get();
  return memory;
}

void Listing::MirrorFolder(const std::string& folder) {
  if (!disk_->FolderExists(folder)) return;
  memory_->AddDiskFolder(folder);
  // The folders and files below it, by name and size: an extraction numbers
  // names that files already take and appends to files it continues. Links
  // are left out, as the job never follows them.
  namespace fs = std::filesystem;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
    const fs::file_status status = it->symlink_status(error);
    if (error) break;
    if (fs::is_directory(status)) {
      memory_->AddDiskFolder(it->path().string());
    } else if (fs::is_regular_file(status)) {
      memory_->AddDiskFile(it->path().string(), static_cast<std::int64_t>(it->file_size(error)));
    }
  }
}

void Listing::Print(std::string_view file, const std::vector<evidence::FileRecord>& files) {
  if (headers_) {
    if (printed_) out_ << '\n';
    out_ << "==> " << TerminalText(file) << " <==\n";
  }
  printed_ = true;
  for (const evidence::FileRecord& record : files) {
    // The tab is the line's own; one in a name is shown escaped.
    out_ << record.size << '\t' << TerminalText(record.path) << '\n';
  }
}

}  // namespace veskar::cli
