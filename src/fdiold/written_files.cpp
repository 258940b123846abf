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

bool WrittenFiles::Register(const TFileInfo& info) {
  const auto [found, added] = index_.try_emplace(WrittenKey(info), files_.size());
  if (added) {
    files_.push_back(info);
    return false;
  }
  TFileInfo& written = files_[found->second];
  if (written.Stamp >= info.Stamp) return true;
  written = info;
  return false;
}

std::size_t WrittenFiles::IndexOf(const TFileInfo& info) const {
  const auto found = index_.find(WrittenKey(info));
  return found == index_.end() ? files_.size() : found->second;
}

void WrittenFiles::clear() {
  files_.clear();
  index_.clear();
}

}  // namespace veskar::fdiold
