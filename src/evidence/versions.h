#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "evidence/sha256.h"

namespace veskar::evidence {

// An older version of a file: a run whose header lost to an equal or newer
// version of the same name and folder, or whose file a newer one replaced.
struct OlderVersion {
  std::int64_t stamp = 0;
  std::size_t order = 0;  // when the job met it: earlier is smaller
  Digest content{};       // SHA-256 of its bytes
};

// A version to keep and the number of its backup name.
struct NumberedVersion {
  std::size_t index = 0;  // into the list given to NumberVersions
  unsigned number = 0;    // 1, 2, ...

  bool operator==(const NumberedVersion&) const = default;
};

// The versions that are kept beside the file left on disk (whose content is
// `kept`), numbered 1, 2, ... in order of increasing stamp, equal stamps in
// the order met. A version whose content equals the kept file's or that of a
// version numbered before it is not kept. The result is in number order.
std::vector<NumberedVersion> NumberVersions(const std::vector<OlderVersion>& versions,
                                            const Digest& kept);

// "NAME.~N~", the numbered-backup name GNU cp and mv give.
std::string NumberedBackupName(const std::string& name, unsigned number);

}  // namespace veskar::evidence
