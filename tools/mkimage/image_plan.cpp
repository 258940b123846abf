/*
 * Turns a tree into an image plan: the partition of each file, the folders each partition must
 * declare, and the order and numbers of every entry and object. The constructor runs the steps in
 * a fixed sequence: collect, assign, declare (and, when /c/ overflows, reassign and declare
 * again), choose late files, order, plan /a/ files, number, give objects. The steps shown here
 * each work from a fresh fork of the shared generator, so one seed gives one plan. Trees that no
 * image can yield stop with MkimageError. NoiseOf maps a noise level to the probabilities and
 * counts these steps use.
 */
#include "image_plan.h"

#include <algorithm>
#include <charconv>

#include "folders/folder_registry.h"

namespace veskar::mkimage {

Noise NoiseOf(int level) {
  Noise n;
  // Levels 0 and below leave every setting at zero. Level 1 uses factor 1, and every level from 2
  // up uses factor 2, so level 5 plans like level 2.
  if (level <= 0) return n;
  const double f = level >= 2 ? 2.0 : 1.0;
  n.crossVersions = 0.08 * f;
  n.inVersions = 0.12 * f;
  n.staleCopy = 0.05 * f;
  n.markOld = 0.5;
  n.rewrite = 0.05 * f;
  n.reuse = 0.08 * f;
  n.late = 0.15 * f;
  n.otherHeaderId = 0.1 * f;
  n.gaps = 0.05 * f;
  n.cOldCopies = 0.08 * f;
  // markOld and cFolderChunks do not scale with the level. For example, level 2 gives late 0.3,
  // orphans 4 and junk 6, but markOld stays 0.5.
  n.cFolderChunks = 0.2;
  n.cErased = 0.06 * f;
  n.orphans = static_cast<int>(2 * f);
  n.junk = static_cast<int>(3 * f);
  n.seemUnfinished = static_cast<int>(f);
  n.seemOldVersions = static_cast<int>(f);
  n.layout.spares = 0.06 * f;
  n.layout.duplicates = 0.04 * f;
  n.layout.shuffle = true;
  return n;
}

namespace {

// The relative paths of a folder table, with "/" and no trailing separator.
std::map<std::string, int> TableIndex(const folders::FolderTable& table) {
  std::map<std::string, int> index;
  for (std::size_t i = 0; i < table.size(); ++i) {
    std::string path(table[i]);
    // For example, "x\y\" becomes "x/y". When two table entries normalise to the same path,
    // emplace keeps the first index.
    std::replace(path.begin(), path.end(), '\\', '/');
    while (!path.empty() && path.back() == '/') path.pop_back();
    index.emplace(path, static_cast<int>(i));
  }
  return index;
}

Home HomeOf(const std::string& path) {
  // Only the top folder decides: "a" and "c" pin a partition, the SEEM folder marks record files,
  // and anything else may go to either partition.
  const std::string top = TopOf(path);
  if (top == "a") return Home::A;
  if (top == "c") return Home::C;
  if (top == kSeemFolder) return Home::Seem;
  return Home::Shared;
}

bool HasDot(const std::string& name) {
  return name.find('.') != std::string::npos;
}

}  // namespace

std::string FolderEntryNameFor(const std::string& name, Part part, Rng& rng) {
  static const std::vector<std::string> kExtensions = {".dir", ".", ".fld", ".d"};
  // Candidate spellings are tried in order. A dotless name is tried bare first half the time, then
  // with a random extension, then with ".", then bare again. The first spelling that
  // folders::FolderEntryName maps back to exactly `name` wins.
  std::vector<std::string> tries;
  if (!HasDot(name) && rng.Chance(0.5)) tries.push_back(name);
  tries.push_back(name + rng.Pick(kExtensions));
  tries.push_back(name + ".");
  if (!HasDot(name)) tries.push_back(name);
  for (const std::string& stored : tries) {
    if (folders::FolderEntryName(stored) != name) continue;
    // The limit applies to the stored spelling in UTF-16 units, extension included.
    if (part == Part::A && Utf16Of(stored)->size() > kMaxHeaderName) continue;
    return stored;
  }
  // Reached only when no spelling both registers back as `name` and fits, which for partition /a/
  // means the name is too long.
  throw MkimageError("folder name too long for partition /a/: " + name);
}

namespace {

bool FolderNameOk(const std::string& name, Part part) {
  // Folder entries lose everything up to a ":" or "\" when registered, so such names could never
  // come back intact.
  if (name.find_first_of(":\\") != std::string::npos) return false;
  const auto name16 = Utf16Of(name);
  if (!name16) return false;
  if (part == Part::C) return true;
  if (HasSurrogates(*name16)) return false;
  // One unit is kept for the extension a dotted name needs. A dotless 37-unit name passes, but a
  // dotted 37-unit name fails because its shortest stored form, with "." added, has 38 units.
  return name16->size() + (HasDot(name) ? 1 : 0) <= kMaxHeaderName;
}

// Parses "SB<n>.dat" and "SB<n>_<k>.dat" (decimal without leading zeros).
bool ParseSeemName(const std::string& name, std::uint32_t& n, std::uint32_t& k, bool& perUnit) {
  auto number = [](std::string_view text, std::uint32_t& out) {
    // One to five digits and no leading zero ("0" itself passes), so the value is at most 99999
    // and from_chars cannot overflow.
    if (text.empty() || text.size() > 5 || (text.size() > 1 && text[0] == '0')) return false;
    for (char c : text) {
      if (c < '0' || c > '9') return false;
    }
    std::from_chars(text.data(), text.data() + text.size(), out);
    return true;
  };
  // Seven characters is the shortest possible name, "SB" + one digit + ".dat".
  if (name.size() < 7 || name.rfind("SB", 0) != 0 || name.substr(name.size() - 4) != ".dat")
    return false;
  // For example, "SB12_3.dat" gives the middle "12_3", so n is 12, k is 3 and the file is per
  // unit. A second underscore lands in k and fails the digit check.
  const std::string_view middle = std::string_view(name).substr(2, name.size() - 6);
  const auto underscore = middle.find('_');
  perUnit = underscore != std::string_view::npos;
  if (!perUnit) return number(middle, n);
  return number(middle.substr(0, underscore), n) && number(middle.substr(underscore + 1), k);
}

// Whether every folder from `folder` up to the table fits a folder entry of `part`.
bool ChainOk(const PartPlan& plan, const std::string& folder) {
  for (std::string at = folder; !at.empty(); at = ParentOf(at)) {
    // A table folder needs no entry of its own, so the walk stops there with success. Reaching the
    // top without a table folder also succeeds once every name on the way was accepted.
    if (plan.TableNumber(at) >= 0) return true;
    if (!FolderNameOk(LastPart(at), plan.part)) return false;
  }
  return true;
}

}  // namespace

ImagePlan::ImagePlan(const Tree& tree, const ImageOptions& options, const Noise& noise, Rng& rng,
                     ImageStats& stats)
    : tree_(tree), options_(options), noise_(noise), rng_(rng), stats_(stats) {
  // Index 0 is /c/ and index 1 is /a/, matching the Part values that Plan uses for indexing.
  plans_[0].part = Part::C;
  plans_[0].table = &folders::CDirs();
  plans_[1].part = Part::A;
  plans_[1].table = &folders::ADirs();
  for (PartPlan& plan : plans_) plan.tableIndex = TableIndex(*plan.table);

  CollectFiles();
  AssignParts();
  Declare();
  // Declared folders take entries just like files, so both count toward the /c/ limit.
  const auto cCount = [&] { return Plan(Part::C).files.size() + Plan(Part::C).declared.size(); };
  if (cCount() > kCFileNumbers) {
    // Partition /c/ holds 9182 entries at most: the shared files move on.
    for (FileItem& f : files_) {
      // Only files of shared home that /a/ can hold, chain included, move. Declare then rebuilds
      // both partitions from scratch and draws the places of empty leaves again from a new fork.
      if (f.part == Part::C && f.home == Home::Shared && f.aOk && ChainOk(Plan(Part::A), f.folder))
        f.part = Part::A;
    }
    Declare();
    if (cCount() > kCFileNumbers) {
      throw MkimageError("too many files and folders for partition /c/: " +
                         std::to_string(cCount()));
    }
  }
  ChooseLate();
  for (PartPlan& plan : plans_) Order(plan);
  PlanAFiles();

  std::vector<std::uint16_t> none;
  // Partition /c/ numbers up to kCFileNumbers and has no extra objects. Partition /a/ numbers up
  // to 0xFFFF and also numbers the extra objects whose keys PlanAFiles chose.
  Number(Plan(Part::C), kCFileNumbers, {}, none);
  Number(Plan(Part::A), 0xFFFF, extraKeys_, extraObjects_);
  for (AFile& f : aFiles_) {
    for (Version& v : f.versions) {
      // An older version stored outside its file's object takes the number that was just given to
      // its extra object.
      if (!v.inObject) v.object = extraObjects_[static_cast<std::size_t>(v.extra)];
    }
  }
  GiveObjects();

  stats_.cFiles = Plan(Part::C).files.size();
  stats_.aFiles = Plan(Part::A).files.size();
  stats_.cFolders = Plan(Part::C).declared.size();
  stats_.aFolders = Plan(Part::A).declared.size();
  stats_.seemRecords = seems_.size();
}

void ImagePlan::CollectFiles() {
  // Records are keyed by n, so seems_ ends up sorted by record number whatever order the files
  // come in.
  std::map<std::uint32_t, SeemRecord> seems;
  for (const auto& [path, data] : tree_.files) {
    FileItem item;
    item.path = path;
    item.folder = ParentOf(path);
    item.name = LastPart(path);
    item.data = &data;
    if (item.folder.empty()) throw MkimageError("a file at the top of the tree: " + path);
    item.home = HomeOf(path);
    if (item.home == Home::Seem) {
      std::uint32_t n = 0, k = 0;
      bool perUnit = false;
      // n must fit in 0 to 0xFFFE before it is narrowed to 16 bits.
      if (item.folder != kSeemFolder || !ParseSeemName(item.name, n, k, perUnit) || n > 0xFFFE) {
        throw MkimageError("not a SEEM record file (SB<n>.dat or SB<n>_<k>.dat): " + path);
      }
      // For example, 384 bytes make 3 units, and an empty file passes.
      if (data.size() % 128 != 0) {
        throw MkimageError("SEEM record files hold whole 128-byte units: " + path);
      }
      SeemRecord& record = seems[n];
      record.number = static_cast<std::uint16_t>(n);
      // The first file of a record sets its kind, and a later file of the other kind throws.
      if ((record.whole != nullptr || !record.units.empty()) && record.perUnit != perUnit) {
        throw MkimageError("SEEM record " + std::to_string(n) + " has both kinds of files");
      }
      record.perUnit = perUnit;
      if (perUnit) {
        // Missing lower units are filled with nullptr here and caught after the loop. For example,
        // SB5_0 and SB5_2 without SB5_1 throw "lacks unit 1".
        if (record.units.size() <= k) record.units.resize(k + 1, nullptr);
        record.units[k] = &data;
      } else {
        record.whole = &data;
      }
      continue;
    }
    auto name16 = Utf16Of(item.name);
    if (!name16) throw MkimageError("a name that is not UTF-8: " + path);
    if (item.name.find('\\') != std::string::npos) {
      throw MkimageError("a name with a backslash: " + path);
    }
    item.name16 = *name16;
    // A file can go to partition /a/ only when its name has at most 37 UTF-16 units and no
    // surrogates. Other names can go only to /c/.
    item.aOk = item.name16.size() <= kMaxHeaderName && !HasSurrogates(item.name16);
    files_.push_back(std::move(item));
  }
  for (auto& [n, record] : seems) {
    for (std::size_t k = 0; k < record.units.size(); ++k) {
      if (record.units[k] == nullptr) {
        throw MkimageError("SEEM record " + std::to_string(n) + " lacks unit " + std::to_string(k));
      }
    }
    seems_.push_back(record);
  }
  for (const std::string& folder : tree_.folders) {
    if (TopOf(folder) == kSeemFolder && folder != kSeemFolder) {
      throw MkimageError("SEEM records have no folders: " + folder);
    }
  }
  // Folders with nothing below them are made by folder entries alone.
  std::set<std::string> holding;
  for (const auto& [path, data] : tree_.files) {
    for (std::string at = ParentOf(path); !at.empty(); at = ParentOf(at)) {
      // Once an ancestor is already present, its own ancestors were inserted along with it, so the
      // walk can stop.
      if (!holding.insert(at).second) break;
    }
  }
  for (const std::string& folder : tree_.folders) {
    if (holding.count(folder) == 0) holding.insert(ParentOf(folder));
  }
  for (const std::string& folder : tree_.folders) {
    // A folder that holds neither a file nor another listed folder becomes an empty leaf.
    // Declaring a leaf later declares its undeclared ancestors too.
    if (holding.count(folder) == 0) emptyLeaves_.push_back(folder);
  }
}

void ImagePlan::AssignParts() {
  Rng rng = rng_.Fork();
  PartPlan& a = Plan(Part::A);
  PartPlan& c = Plan(Part::C);
  for (FileItem& f : files_) {
    // The file name and every folder entry up to the table must fit the partition.
    const bool aOk = f.aOk && ChainOk(a, f.folder);
    const bool cOk = ChainOk(c, f.folder);
    if (f.home == Home::A) {
      if (!aOk) throw MkimageError("cannot be stored in partition /a/ (name too long?): " + f.path);
      f.part = Part::A;
    } else if (f.home == Home::C) {
      if (!cOk) throw MkimageError("cannot be stored in partition /c/: " + f.path);
      f.part = Part::C;
    } else if (!aOk && !cOk) {
      throw MkimageError("cannot be stored in either partition: " + f.path);
    } else {
      // A shared file goes where it fits. When it fits both partitions, it goes to /c/ with chance
      // cShare.
      f.part = !aOk ? Part::C : !cOk ? Part::A : rng.Chance(options_.cShare) ? Part::C : Part::A;
    }
  }
}

void ImagePlan::Declare() {
  Rng rng = rng_.Fork();
  for (PartPlan& plan : plans_) {
    // Everything is rebuilt from files_ and emptyLeaves_, so Declare can run again after files
    // move between partitions.
    plan.declared.clear();
    plan.files.clear();
  }
  auto declareUp = [](PartPlan& plan, const std::string& from) {
    for (std::string at = from; !at.empty() && plan.TableNumber(at) < 0; at = ParentOf(at)) {
      // The walk stops at table folders and at folders already declared, whose ancestors were
      // declared with them.
      if (!plan.declared.insert(at).second) break;
    }
  };
  for (FileItem& f : files_) {
    PartPlan& plan = Plan(f.part);
    plan.files.push_back(&f);
    declareUp(plan, f.folder);
  }
  for (const std::string& leaf : emptyLeaves_) {
    const Home home = HomeOf(leaf);
    Part part = home == Home::A               ? Part::A
                : home == Home::C             ? Part::C
                : rng.Chance(options_.cShare) ? Part::C
                                              : Part::A;
    if (!ChainOk(Plan(part), leaf) || !FolderNameOk(LastPart(leaf), part)) {
      if (home == Home::A || home == Home::C) {
        throw MkimageError("folder cannot be declared: " + leaf);
      }
      // A shared leaf that does not fit its drawn partition tries the other one. A leaf pinned by
      // "a" or "c" throws instead.
      part = part == Part::A ? Part::C : Part::A;
      if (!ChainOk(Plan(part), leaf) || !FolderNameOk(LastPart(leaf), part)) {
        throw MkimageError("folder cannot be declared: " + leaf);
      }
    }
    PartPlan& plan = Plan(part);
    plan.declared.insert(leaf);  // a table folder too: its entry makes it
    declareUp(plan, ParentOf(leaf));
  }
}

// Files whose folder is declared may come before its entry; they are written
// into "Phone" and moved at the end of the partition's run. That is safe
// only for a name that nothing else in "Phone" uses, and only when the tree
// has a "Phone" folder anyway (the run leaves it behind).
void ImagePlan::ChooseLate() {
  // Nothing is late without late noise or without a "Phone" folder in the tree.
  if (noise_.late <= 0 || tree_.folders.count(kPhone) == 0) return;
  Rng rng = rng_.Fork();
  std::set<std::string> taken;
  for (const auto& [path, data] : tree_.files) {
    if (ParentOf(path) == kPhone) taken.insert(LastPart(path));
  }
  for (const std::string& folder : tree_.folders) {
    if (ParentOf(folder) == kPhone) taken.insert(LastPart(folder));
  }
  for (FileItem& f : files_) {
    const PartPlan& plan = Plan(f.part);
    // Only files in declared folders can be late, because a table folder has no entry to come
    // before. The taken set keeps each late name unique in "Phone", both against the tree's own
    // entries there and against other late files.
    if (!plan.IsDeclared(f.folder) || taken.count(f.name) != 0) continue;
    if (!rng.Chance(noise_.late)) continue;
    f.late = true;
    taken.insert(f.name);
    ++stats_.lateFiles;
  }
}

// Gives every declared folder and every file a place in the partition's
// order: folders after the folders that hold them, files after their folder
// or, when they are late, before it.
void ImagePlan::Order(PartPlan& plan) {
  Rng rng = rng_.Fork();
  std::map<std::string, std::vector<std::string>> children;
  std::vector<std::string> ready;
  for (const std::string& folder : plan.declared) {
    const std::string parent = ParentOf(folder);
    if (plan.IsDeclared(parent)) {
      children[parent].push_back(folder);
    } else {
      // Roots are declared folders whose parent is a table folder or the top. Children are
      // released only after their parent has been picked.
      ready.push_back(folder);
    }
  }
  std::vector<double> keys(plan.declared.size());
  for (double& k : keys) k = rng.Unit();
  // The keys are sorted and handed out in pick order, so every folder gets a larger key than its
  // declared parent.
  std::sort(keys.begin(), keys.end());
  std::size_t next = 0;
  plan.key.clear();
  while (!ready.empty()) {
    const std::size_t pick = rng.Below(ready.size());
    std::swap(ready[pick], ready.back());
    const std::string folder = ready.back();
    ready.pop_back();
    plan.key[folder] = keys[next++];
    for (const std::string& child : children[folder]) ready.push_back(child);
  }
  for (FileItem* f : plan.files) {
    // In a table folder, a file's key is anywhere in [0, 1). With a folder key of 0.4, a late file
    // lands in [0, 0.4) and any other file in [0.4, 1).
    if (!plan.IsDeclared(f->folder)) {
      f->key = rng.Unit();
    } else if (f->late) {
      f->key = plan.key.at(f->folder) * rng.Unit();
    } else {
      const double after = plan.key.at(f->folder);
      f->key = after + (1.0 - after) * rng.Unit();
    }
  }
}

// Numbers folder entries, files and the extra objects in key order, now and
// then leaving a number unused; declared folders receive their folder
// numbers in the order in which the extractor registers them.
void ImagePlan::Number(PartPlan& plan, std::size_t limit, const std::vector<double>& extraKeys,
                       std::vector<std::uint16_t>& extraNumbers) {
  Rng rng = rng_.Fork();
  struct Item {
    double key;
    const std::string* folder;
    FileItem* file;
    int extra;
  };
  std::vector<Item> items;
  for (const auto& [folder, key] : plan.key) items.push_back({key, &folder, nullptr, -1});
  for (FileItem* f : plan.files) {
    // A joined file shares an earlier object and takes no number of its own.
    if (!f->joined) items.push_back({f->key, nullptr, f, -1});
  }
  for (std::size_t i = 0; i < extraKeys.size(); ++i) {
    items.push_back({extraKeys[i], nullptr, nullptr, static_cast<int>(i)});
  }
  // The sort is stable, so equal keys keep their insertion order: folders, then files, then extra
  // objects.
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& x, const Item& y) { return x.key < y.key; });
  if (items.size() > limit) {
    throw MkimageError(std::string("too many entries for partition ") +
                       (plan.part == Part::A ? "/a/" : "/c/") + ": " +
                       std::to_string(items.size()));
  }
  std::size_t gapsLeft =
      noise_.gaps > 0 ? std::min<std::size_t>(limit - items.size(), 20 + items.size() / 10) : 0;
  // The first number starts at a random offset of no more than min(budget, 8), and that offset is
  // taken out of the budget.
  std::size_t number = gapsLeft > 0 ? rng.Below(std::min<std::size_t>(gapsLeft, 8) + 1) : 0;
  gapsLeft -= number;
  std::uint16_t registered = 0;
  extraNumbers.assign(extraKeys.size(), 0);
  plan.number.clear();
  plan.entries.clear();
  for (const Item& item : items) {
    if (gapsLeft > 0 && rng.Chance(noise_.gaps)) {
      // Each skip is 1 to 3 numbers, capped by what remains of the budget.
      const std::size_t skip = std::min<std::size_t>(gapsLeft, 1 + rng.Below(3));
      number += skip;
      gapsLeft -= skip;
    }
    PartPlan::Entry entry;
    entry.number = static_cast<std::uint16_t>(number);
    if (item.folder != nullptr) {
      // Folder numbers count down from 0xFFFE in key order, apart from the entry number. For
      // example, the first folder gets 0xFFFE and the second 0xFFFD.
      plan.number[*item.folder] = static_cast<std::uint16_t>(0xFFFE - registered++);
      entry.folder = *item.folder;
    } else if (item.file != nullptr) {
      entry.file = item.file;
    } else {
      entry.extra = item.extra;
      extraNumbers[static_cast<std::size_t>(item.extra)] = entry.number;
    }
    plan.entries.push_back(std::move(entry));
    ++number;
  }
}

}  // namespace veskar::mkimage
