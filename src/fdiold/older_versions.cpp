#include "fdiold/older_versions.h"

#include <algorithm>
#include <utility>

#include "evidence/sha256.h"
#include "platform/io_error.h"

namespace veskar::fdiold {

evidence::Digest ContentDigest(std::span<const std::uint8_t> bytes, std::uint64_t length) {
  evidence::Sha256 hash;
  const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), length));
  hash.Update(bytes.first(kept));
  static const std::vector<std::uint8_t> zeros(64 * 1024, 0);
  for (std::uint64_t left = length - kept; left > 0;) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
    hash.Update(std::span(zeros).first(piece));
    left -= piece;
  }
  return hash.Finish();
}

void OlderVersions::Hold(const std::string& path, File& file, Version version,
                         std::uint64_t heldLimit) {
  const bool seen = std::any_of(file.versions.begin(), file.versions.end(), [&](const Version& v) {
    return v.key.content == version.key.content;
  });
  if (seen) {
    // Only the first version of a content is ever written.
    std::vector<std::uint8_t>().swap(version.content.bytes);
    version.content.runs.clear();
  } else {
    held_ += version.content.bytes.size();
    if (held_ > heldLimit) throw platform::OutputLimitError(path, heldLimit);
  }
  file.versions.push_back(std::move(version));
}

void OlderVersions::Replacing(platform::FileSystem& fs, const std::string& path,
                              std::uint64_t heldLimit) {
  const auto found = files_.find(path);
  if (found == files_.end() || !found->second.current) return;
  File& file = found->second;
  Version replaced = std::move(*file.current);
  file.current.reset();
  const platform::FileBytes old = fs.ReadAll(path);
  const auto bytes = old.Bytes();
  replaced.content.bytes.assign(bytes.begin(), bytes.end());
  Hold(path, file, std::move(replaced), heldLimit);
}

void OlderVersions::Written(const std::string& path, std::span<const std::uint8_t> bytes,
                            std::uint64_t length, evidence::AOrigin origin,
                            std::vector<evidence::ByteRun> runs,
                            std::optional<std::uint16_t> pendingFolder) {
  auto [found, added] = files_.try_emplace(path);
  if (added) order_.push_back(path);
  File& file = found->second;
  Version current{{origin.stamp, met_++, ContentDigest(bytes, length)},
                  {{}, length, origin, std::move(runs)}};
  file.current = std::move(current);
  file.pendingFolder = pendingFolder;
}

void OlderVersions::Lost(const std::string& path, VersionContent content, std::uint64_t heldLimit) {
  const auto found = files_.find(path);
  // A version without a file at its path has nothing to stand beside.
  if (found == files_.end() || !found->second.current) return;
  Version lost{{content.origin.stamp, met_++, ContentDigest(content.bytes, content.length)},
               std::move(content)};
  Hold(path, found->second, std::move(lost), heldLimit);
}

void OlderVersions::WriteAll(app::ProgramState& program, folders::FolderRegistry& folders) {
  platform::FileSystem& fs = program.fs();
  for (const std::string& path : order_) {
    File& file = files_[path];
    if (!file.current || file.versions.empty()) continue;
    std::vector<evidence::OlderVersion> keys;
    for (const Version& version : file.versions) keys.push_back(version.key);
    for (const evidence::NumberedVersion& kept :
         evidence::NumberVersions(keys, file.current->key.content)) {
      VersionContent& content = file.versions[kept.index].content;
      const std::string name = evidence::NumberedBackupName(path, kept.number);
      auto out = fs.CreateReplace(name);
      const std::size_t length =
          static_cast<std::size_t>(std::min<std::uint64_t>(content.bytes.size(), content.length));
      out->Write(std::span(content.bytes.data(), length));
      if (content.length > length) out->Truncate(static_cast<std::int64_t>(content.length));
      out->Close();
      if (file.pendingFolder) folders.QueuePendingMove(name, *file.pendingFolder);
      program.NoteFile(name, {evidence::FileSource::Version, content.origin, content.runs});
    }
  }
  files_.clear();
  order_.clear();
}

}  // namespace veskar::fdiold
