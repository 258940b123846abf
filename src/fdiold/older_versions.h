#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/base/program_state.h"
#include "evidence/job_record.h"
#include "evidence/versions.h"

namespace veskar::fdiold {

// The content of one version of a file: its bytes, then zeros up to `length`.
struct VersionContent {
  std::vector<std::uint8_t> bytes;
  std::uint64_t length = 0;
  evidence::AOrigin origin;
  std::vector<evidence::ByteRun> runs;
};

// The older versions of the files of the file phase (Options::Versions): a
// version whose header lost to an equal or newer one of the same name and
// folder, or a file that a newer one replaced. A file is its number in
// WrittenFiles (its name and folder number), not its path: a file whose
// folder is not declared yet waits in "Phone", where a file of another folder
// may take its path, and a newer version may go straight into the folder
// once it is declared. The versions are written when the pending moves have
// run, beside the file as it lies then, so that they follow its move.
//
// A content's bytes are held once per file, and not while they are the
// content of the file on disk (they are read back when that file is
// replaced), so what is held is at most what may be written.
class OlderVersions {
 public:
  // File number `file` is about to be written at `path`: the version written
  // of it before becomes an older one, and a file of another number that
  // `path` holds loses its place (its bytes are held: a newer version of it
  // may still come, and then they are a version of that file).
  void Replacing(platform::FileSystem& fs, std::size_t file, const std::string& path,
                 std::uint64_t heldLimit);
  // File number `file` now lies at `path` and holds `bytes` then zeros up to
  // `length`; only their digest is kept.
  void Written(std::size_t file, const std::string& path, std::span<const std::uint8_t> bytes,
               std::uint64_t length, evidence::AOrigin origin, std::vector<evidence::ByteRun> runs);
  // A version of file number `file` that lost to the one written of it. More
  // held bytes than `heldLimit` (what the job may still write) could never be
  // written: that ends the job as writing them would.
  void Lost(std::size_t file, VersionContent content, std::uint64_t heldLimit);
  // A pending move took the file at `from` to `to`.
  void Moved(const std::string& from, const std::string& to);

  // Writes the versions of every file that lies on disk in the end beside
  // it as "NAME.~N~" and notes them.
  void WriteAll(app::ProgramState& program);

 private:
  struct Version {
    evidence::OlderVersion key;
    std::uint64_t length = 0;
    evidence::AOrigin origin;
    std::vector<evidence::ByteRun> runs;
  };
  struct File {
    std::optional<Version> current;       // the version written last
    std::string path;                     // where it was written or moved to
    bool placed = false;                  // its bytes are still at `path`
    std::vector<std::uint8_t> displaced;  // its bytes once another file took `path`
    std::vector<Version> versions;
    // The bytes of each content among the versions, held once.
    std::map<evidence::Digest, std::vector<std::uint8_t>> contents;
  };
  // The current version becomes an older one.
  void Retire(platform::FileSystem& fs, File& file, std::uint64_t heldLimit);
  // The file that lies at `path`, if not `file`, is about to be overwritten.
  void Displace(platform::FileSystem& fs, std::size_t file, const std::string& path,
                std::uint64_t heldLimit);
  void Hold(File& file, Version version, std::vector<std::uint8_t> bytes, std::uint64_t heldLimit);
  void Charge(std::uint64_t bytes, const std::string& path, std::uint64_t heldLimit);

  std::vector<File> files_;                              // by number
  std::unordered_map<std::string, std::size_t> placed_;  // path -> the file whose bytes lie there
  std::size_t met_ = 0;
  std::uint64_t held_ = 0;
};

// SHA-256 of the bytes followed by zeros up to `length`.
evidence::Digest ContentDigest(std::span<const std::uint8_t> bytes, std::uint64_t length);
// Creates or replaces the file at `path` with `bytes` followed by zeros up
// to `length` (bytes past `length` are cut).
void WriteContent(platform::FileSystem& fs, const std::string& path,
                  std::span<const std::uint8_t> bytes, std::uint64_t length);

}  // namespace veskar::fdiold
