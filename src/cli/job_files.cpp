/*
 * Turns the files a job left into sorted records for its report or listing. RecordLeftFiles walks
 * each current path in `left.written` and makes it relative to the output folder. It takes the
 * size, or the SHA-256 and size when hashing. It then takes the source from the note kept under
 * the file's written-at path, or guesses the source from the path when no note exists.
 */
#include "cli/job_files.h"

#include <algorithm>
#include <optional>

#include "evidence/sha256.h"
#include "platform/paths.h"

namespace veskar::cli {
namespace {

std::string RelativePath(const platform::FileSystem& fs, const std::string& folder,
                         const std::string& path) {
  std::string relative = path;
  // Strips the folder prefix and any leading slashes: folder "out", path "out/c/x" gives "c/x".
  if (!folder.empty() && path.starts_with(folder)) {
    relative = path.substr(folder.size());
    while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
  }
  return fs.ToUtf8(relative);
}

evidence::FileSource SourceByName(const std::string& relative, evidence::InputKind kind) {
  const std::string name = platform::FileNamePart(relative);
  // The log names are checked first, so "c/seemlog.txt" is a Log, not a C file.
  if (name == "seemlog.txt" || name == "filelog.txt") return evidence::FileSource::Log;
  if (kind == evidence::InputKind::Hs) return evidence::FileSource::Hs;
  if (relative.starts_with("c/")) return evidence::FileSource::C;
  if (relative.starts_with("a/")) return evidence::FileSource::A;
  return evidence::FileSource::Dump;
}

// One status call per file: a job leaves thousands of files.
std::uint64_t FileSize(platform::FileSystem& fs, const std::string& path) {
  if (const std::optional<std::int64_t> size = fs.SizeOfFile(path)) {
    return static_cast<std::uint64_t>(*size);
  }
  // Only reached when the size query gives nothing; opening the file then raises its reason.
  auto file = fs.OpenRead(path);  // raises the reason there is none
  const std::int64_t size = file->Size();
  file->Close();
  return static_cast<std::uint64_t>(size);
}

}  // namespace

std::vector<evidence::FileRecord> RecordLeftFiles(platform::FileSystem& fs, LeftFiles left,
                                                  bool hash) {
  std::vector<evidence::FileRecord> files;
  files.reserve(left.written.size());
  for (const auto& [path, writtenAt] : left.written) {
    evidence::FileRecord file;
    file.path = RelativePath(fs, left.outputFolder, path);
    if (hash) {
      file.sha256 = evidence::Sha256OfFile(fs, path, &file.size);
    } else {
      file.size = FileSize(fs, path);
    }
    if (auto note = left.notes.find(writtenAt); note != left.notes.end()) {
      file.source = note->second.source;
      file.origin = note->second.origin;
      // Moving is allowed because `left` is taken by value and each note is read once.
      file.runs = std::move(note->second.runs);
    } else {
      file.source = SourceByName(file.path, left.kind);
    }
    files.push_back(std::move(file));
  }
  // Sorting after conversion puts the records in UTF-8 byte order of their relative paths.
  std::sort(files.begin(), files.end(),
            [](const auto& x, const auto& y) { return x.path < y.path; });
  return files;
}

}  // namespace veskar::cli
