#include "fdiold/written_files.h"

namespace veskar::fdiold {
namespace {

std::string WrittenKey(const TFileInfo& info) {
  // The folder number first, at a fixed width, so that no two pairs share a key.
  std::string key;
  key.reserve(info.Name.size() + 2);
  key.push_back(static_cast<char>(info.Folder >> 8));
  key.push_back(static_cast<char>(info.Folder & 0xFF));
  key.append(info.Name);
  return key;
}

}  // namespace

bool WrittenFiles::Register(const TFileInfo& info, std::size_t* number) {
  const auto [found, added] = index_.try_emplace(WrittenKey(info), files_.size());
  if (number != nullptr) *number = found->second;
  if (added) {
    files_.push_back(info);
    return false;
  }
  TFileInfo& written = files_[found->second];
  if (written.Stamp >= info.Stamp) return true;
  written = info;
  return false;
}

void WrittenFiles::clear() {
  files_.clear();
  index_.clear();
}

}  // namespace veskar::fdiold
