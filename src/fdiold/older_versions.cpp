/*
 * Keeps the older versions of the files a job writes and writes them beside each file at the end.
 * Written records the digest of what now lies at a path. Replacing, called before the next write
 * of a number, turns that written version into an older one, reading its bytes back from disk if
 * needed. It also reads into memory the bytes of any other file whose path is about to be
 * overwritten. Lost adds a version that lost to the written one, and Moved keeps paths in step
 * with pending moves. WriteAll comes last: it writes the numbered copies, then clears all state;
 * held_ counts the bytes kept in memory against a limit.
 */
#include "fdiold/older_versions.h"

#include <algorithm>
#include <utility>

#include "evidence/sha256.h"
#include "platform/io_error.h"

namespace veskar::fdiold {
namespace {

std::vector<std::uint8_t> ReadBack(platform::FileSystem& fs, const std::string& path) {
  const platform::FileBytes file = fs.ReadAll(path);
  const auto bytes = file.Bytes();
  return {bytes.begin(), bytes.end()};
}

}  // namespace

void WriteContent(platform::FileSystem& fs, const std::string& path,
                  std::span<const std::uint8_t> bytes, std::uint64_t length) {
  auto out = fs.CreateReplace(path);
  // Bytes past `length` are cut. For example, 10 bytes with length 4 writes 4 bytes, and with
  // length 16 writes 10 bytes, then extends the file to 16.
  const auto kept = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), length));
  out->Write(bytes.first(kept));
  // The zeros come from extending the file, not from memory.
  if (length > kept) out->Truncate(static_cast<std::int64_t>(length));
  out->Close();
}

evidence::Digest ContentDigest(std::span<const std::uint8_t> bytes, std::uint64_t length) {
  evidence::Sha256 hash;
  const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), length));
  hash.Update(bytes.first(kept));
  static const std::vector<std::uint8_t> zeros(64 * 1024, 0);
  // Zeros are fed from one 64 KiB buffer in pieces, so a large length needs no memory of that
  // size. For example, 3 bytes with length 100000 hash 65536 zeros, then 34461.
  for (std::uint64_t left = length - kept; left > 0;) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
    hash.Update(std::span(zeros).first(piece));
    left -= piece;
  }
  return hash.Finish();
}

void OlderVersions::Charge(std::uint64_t bytes, const std::string& path, std::uint64_t heldLimit) {
  // held_ is the total since the last WriteAll, and the limit is checked after adding.
  held_ += bytes;
  if (held_ > heldLimit) throw platform::OutputLimitError(path, heldLimit);
}

void OlderVersions::Hold(File& file, Version version, std::vector<std::uint8_t> bytes,
                         std::uint64_t heldLimit) {
  const evidence::Digest& content = version.key.content;
  // Bytes equal to the file on disk are read back if that file is replaced.
  const bool onDisk = file.current && file.current->key.content == content;
  // Each content is charged and stored once per file; the version is appended whether or not its
  // bytes were stored.
  if (!onDisk && !file.contents.contains(content)) {
    Charge(bytes.size(), file.path, heldLimit);
    file.contents.emplace(content, std::move(bytes));
  }
  file.versions.push_back(std::move(version));
}

void OlderVersions::Retire(platform::FileSystem& fs, File& file, std::uint64_t heldLimit) {
  // Requires file.current to be set, which Replacing checks before calling.
  Version retired = std::move(*file.current);
  file.current.reset();
  std::vector<std::uint8_t> bytes;
  if (file.placed) {
    // Bytes held already (an equal version lost before this one was
    // written) are not read back again.
    if (!file.contents.contains(retired.key.content)) bytes = ReadBack(fs, file.path);
    placed_.erase(file.path);
    file.placed = false;
  } else {
    // These bytes were charged in Displace; they are uncharged here because Hold charges them
    // again if it keeps them.
    held_ -= file.displaced.size();
    bytes = std::exchange(file.displaced, {});
  }
  Hold(file, std::move(retired), std::move(bytes), heldLimit);
}

void OlderVersions::Displace(platform::FileSystem& fs, std::size_t file, const std::string& path,
                             std::uint64_t heldLimit) {
  const auto found = placed_.find(path);
  // Nothing happens when no file is placed at `path`, or when the file placed there is this same
  // number.
  if (found == placed_.end() || found->second == file) return;
  File& other = files_[found->second];
  placed_.erase(found);
  other.placed = false;
  other.displaced = ReadBack(fs, path);
  Charge(other.displaced.size(), path, heldLimit);
}

void OlderVersions::Replacing(platform::FileSystem& fs, std::size_t file, const std::string& path,
                              std::uint64_t heldLimit) {
  // The first write of a number has nothing to retire.
  if (file < files_.size() && files_[file].current) Retire(fs, files_[file], heldLimit);
  Displace(fs, file, path, heldLimit);
}

void OlderVersions::Written(std::size_t file, const std::string& path,
                            std::span<const std::uint8_t> bytes, std::uint64_t length,
                            evidence::AOrigin origin, std::vector<evidence::ByteRun> runs) {
  // Numbers may skip ahead; the gaps are Files with no current, which WriteAll passes over.
  if (file >= files_.size()) files_.resize(file + 1);
  File& written = files_[file];
  // met_ gives every version, written or lost, a running order of arrival for its key.
  written.current = Version{
      {origin.stamp, met_++, ContentDigest(bytes, length)}, length, origin, std::move(runs)};
  written.path = path;
  written.placed = true;
  // Replaces the entry of any file that lay at this path before.
  placed_[path] = file;
}

void OlderVersions::Lost(std::size_t file, VersionContent content, std::uint64_t heldLimit) {
  // A file never written has nothing to stand beside.
  if (file >= files_.size() || !files_[file].current) return;
  Version lost{{content.origin.stamp, met_++, ContentDigest(content.bytes, content.length)},
               content.length,
               content.origin,
               std::move(content.runs)};
  Hold(files_[file], std::move(lost), std::move(content.bytes), heldLimit);
}

void OlderVersions::Moved(const std::string& from, const std::string& to) {
  const auto found = placed_.find(from);
  // A path with no placed file is ignored, so a displaced file keeps its old path.
  if (found == placed_.end()) return;
  const std::size_t file = found->second;
  placed_.erase(found);
  files_[file].path = to;
  placed_[to] = file;
}

void OlderVersions::WriteAll(app::ProgramState& program) {
  platform::FileSystem& fs = program.fs();
  for (File& file : files_) {
    // A file whose place another took has no file to stand beside.
    if (!file.current || !file.placed || file.versions.empty()) continue;
    std::vector<evidence::OlderVersion> keys;
    for (const Version& version : file.versions) keys.push_back(version.key);
    // kept.index points back into file.versions; kept.number is the N of the backup name.
    for (const evidence::NumberedVersion& kept :
         evidence::NumberVersions(keys, file.current->key.content)) {
      const Version& version = file.versions[kept.index];
      const auto content = file.contents.find(version.key.content);
      // A version whose bytes were never held, such as one equal to the file on disk, is not
      // written.
      if (content == file.contents.end()) continue;
      const std::string name = evidence::NumberedBackupName(file.path, kept.number);
      WriteContent(fs, name, content->second, version.length);
      program.NoteFile(name, {evidence::FileSource::Version, version.origin, version.runs});
    }
  }
  // All state is reset, so a later phase starts from nothing.
  files_.clear();
  placed_.clear();
  met_ = 0;
  held_ = 0;
}

}  // namespace veskar::fdiold
