/*
 * Numbers a file's older versions for their backup names, dropping repeated contents.
 */
#include "evidence/versions.h"

#include <algorithm>
#include <numeric>
#include <set>

namespace veskar::evidence {

std::vector<NumberedVersion> NumberVersions(const std::vector<OlderVersion>& versions,
                                            const Digest& kept) {
  std::vector<std::size_t> byAge(versions.size());
  std::iota(byAge.begin(), byAge.end(), std::size_t{0});
  // Sorts indices rather than the versions, so each result keeps its index into the caller's list;
  // stamps decide, and equal stamps fall back to the order met.
  std::stable_sort(byAge.begin(), byAge.end(), [&](std::size_t left, std::size_t right) {
    const OlderVersion& a = versions[left];
    const OlderVersion& b = versions[right];
    return a.stamp != b.stamp ? a.stamp < b.stamp : a.order < b.order;
  });

  // Seeding with the kept digest drops versions equal to the file on disk; insert fails for any
  // content already seen.
  std::set<Digest> seen = {kept};
  std::vector<NumberedVersion> numbered;
  for (const std::size_t index : byAge) {
    if (!seen.insert(versions[index].content).second) continue;
    // Numbers count kept versions only, so skipped ones leave no gap: with stamps 5, 3, 7 and the
    // stamp-3 content equal to kept, stamp 5 gets 1 and stamp 7 gets 2.
    numbered.push_back({index, static_cast<unsigned>(numbered.size() + 1)});
  }
  return numbered;
}

std::string NumberedBackupName(const std::string& name, unsigned number) {
  return name + ".~" + std::to_string(number) + "~";
}

}  // namespace veskar::evidence
