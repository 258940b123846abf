#include "cli/listing.h"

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
  if (disk_->FolderExists(folder)) memory_->CreateFolderTree(folder);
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
