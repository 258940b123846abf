#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/base/program_state.h"
#include "evidence/job_record.h"
#include "evidence/versions.h"
#include "folders/folder_registry.h"

namespace veskar::fdiold {

// The content of one version of a file: its bytes, then zeros up to `length`.
struct VersionContent {
  std::vector<std::uint8_t> bytes;
  std::uint64_t length = 0;
  evidence::AOrigin origin;
  std::vector<evidence::ByteRun> runs;
};

// The older versions of the files of the file phase (Options::Versions): a
// version whose header lost to an equal or newer one, or a file that a newer
// one replaced. A version's bytes are held only when its content is new
// among the versions of its file, so what is held is at most what may be
// written; the versions are written at the end of the phase, once every
// stamp is known.
class OlderVersions {
 public:
  // A file is about to be written at `path`, replacing whatever the phase
  // wrote there before: that content becomes a version.
  void Replacing(platform::FileSystem& fs, const std::string& path, std::uint64_t heldLimit);
  // The file written at `path` holds `bytes` then zeros up to `length`; only
  // their digest is kept. `pendingFolder` is the folder it waits for when it
  // waits in "Phone".
  void Written(const std::string& path, std::span<const std::uint8_t> bytes, std::uint64_t length,
               evidence::AOrigin origin, std::vector<evidence::ByteRun> runs,
               std::optional<std::uint16_t> pendingFolder);
  // A version of the file at `path` that lost to the one written there. More
  // held bytes than `heldLimit` (what the job may still write) could never
  // be written: that ends the job as writing them would.
  void Lost(const std::string& path, VersionContent content, std::uint64_t heldLimit);

  // Writes every version kept beside its file as "NAME.~N~", queues their
  // moves with their file's and notes them.
  void WriteAll(app::ProgramState& program, folders::FolderRegistry& folders);

 private:
  struct Version {
    evidence::OlderVersion key;
    VersionContent content;  // bytes empty unless the content is new
  };
  struct File {
    std::optional<Version> current;  // what the phase left at the path
    std::optional<std::uint16_t> pendingFolder;
    std::vector<Version> versions;
  };
  void Hold(const std::string& path, File& file, Version version, std::uint64_t heldLimit);

  std::unordered_map<std::string, File> files_;
  std::vector<std::string> order_;  // paths in the order first written
  std::size_t met_ = 0;
  std::uint64_t held_ = 0;
};

// SHA-256 of the bytes followed by zeros up to `length`.
evidence::Digest ContentDigest(std::span<const std::uint8_t> bytes, std::uint64_t length);

}  // namespace veskar::fdiold
