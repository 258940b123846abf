#include <algorithm>

#include "image_plan.h"

// The part of the plan that only partition /a/ has: the versions of each
// file and the objects that hold them.
namespace veskar::mkimage {

void ImagePlan::PlanAFiles() {
  Rng rng = rng_.Fork();
  PartPlan& plan = Plan(Part::A);
  const std::size_t singleMax = SingleLimit();

  auto randomVersion = [&](VKind kind) {
    Version v;
    v.kind = kind;
    if (kind == VKind::Single) v.own = rng.RandomBytes(rng.Between(1, singleMax));
    if (kind == VKind::Mapped) v.own = rng.RandomBytes(rng.LogUniform(1, 96 * 1024));
    v.data = nullptr;
    return v;
  };
  auto sameSideKey = [&](const FileItem& f) {
    if (!plan.IsDeclared(f.folder)) return rng.Unit();
    const double folderKey = plan.key.at(f.folder);
    return f.late ? folderKey * rng.Unit() : folderKey + (1.0 - folderKey) * rng.Unit();
  };

  aFiles_.clear();
  groups_.clear();
  std::vector<std::size_t> openGroups;  // groups that another file may join
  for (FileItem* item : plan.files) {
    AFile f;
    f.item = item;
    const std::size_t size = item->data->size();
    if (size == 0) {
      f.kind = VKind::Empty;
    } else if (size <= singleMax && rng.Chance(0.7)) {
      f.kind = VKind::Single;
    } else {
      f.kind = VKind::Mapped;
    }
    if (rng.Chance(noise_.crossVersions)) {
      for (std::int64_t k = rng.Between(1, 2); k > 0; --k) {
        static const VKind kKinds[] = {VKind::Empty, VKind::Single, VKind::Mapped};
        Version v = randomVersion(kKinds[rng.Below(3)]);
        v.inObject = false;
        v.extra = static_cast<int>(extraKeys_.size());
        extraKeys_.push_back(sameSideKey(*item));
        f.versions.push_back(std::move(v));
      }
    }
    if (f.kind != VKind::Empty && rng.Chance(noise_.inVersions)) {
      for (std::int64_t k = rng.Between(1, 3); k > 0; --k)
        f.versions.push_back(randomVersion(f.kind));
    }
    Version final;
    final.kind = f.kind;
    final.data = item->data;
    final.final = true;
    f.versions.push_back(std::move(final));
    const bool lonelyData =
        f.kind != VKind::Single || std::none_of(f.versions.begin(), f.versions.end() - 1,
                                                [](const Version& v) { return v.inObject; });
    f.rewrite = lonelyData && rng.Chance(noise_.rewrite);

    // Several files in one object: the cut between them goes by their
    // headers' names and blocks; folder 7 cuts by other rules, so its files
    // keep objects of their own, and so do files of declared folders (whose
    // objects must stay on one side of the folder's entry).
    const int table = plan.IsDeclared(item->folder) ? -1 : plan.TableNumber(item->folder);
    const bool mayShare = table >= 0 && table != kContinuationFolder;
    const std::size_t index = aFiles_.size();
    if (mayShare && !openGroups.empty() && rng.Chance(noise_.reuse)) {
      const std::size_t pick = rng.Below(openGroups.size());
      std::vector<std::size_t>& group = groups_[openGroups[pick]];
      f.joined = true;
      ++stats_.sharedObjects;
      f.group = openGroups[pick];
      item->joined = true;
      group.push_back(index);
      if (group.size() >= 4)
        openGroups.erase(openGroups.begin() + static_cast<std::ptrdiff_t>(pick));
    } else {
      f.group = groups_.size();
      groups_.push_back({index});
      if (mayShare) openGroups.push_back(f.group);
    }
    aFiles_.push_back(std::move(f));
  }
  // Versions keep their bytes in `own`; point at them now that they have moved.
  for (AFile& f : aFiles_) {
    for (Version& v : f.versions) {
      if (!v.final) v.data = &v.own;
    }
  }
  for (int k = 0; k < noise_.orphans; ++k) {
    orphanExtras_.push_back(extraKeys_.size());
    extraKeys_.push_back(rng.Unit());
  }
}

// Objects of the files: a group's first file owns the object.
void ImagePlan::GiveObjects() {
  std::map<const FileItem*, std::uint16_t> objectOf;
  for (const PartPlan::Entry& entry : Plan(Part::A).entries) {
    if (entry.file != nullptr) objectOf[entry.file] = entry.number;
  }
  for (const std::vector<std::size_t>& group : groups_) {
    const std::uint16_t object = objectOf.at(aFiles_[group.front()].item);
    for (std::size_t index : group) {
      AFile& f = aFiles_[index];
      f.object = object;
      f.folder = Plan(Part::A).FolderNumber(f.item->folder);
      for (Version& v : f.versions) {
        if (v.inObject) v.object = object;
      }
    }
  }
}

}  // namespace veskar::mkimage
