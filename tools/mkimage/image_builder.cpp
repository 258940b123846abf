#include "image_builder.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <map>
#include <memory>
#include <set>

#include "a_layout.h"
#include "c_writer.h"
#include "fdi_objects.h"
#include "fdi_writer.h"
#include "folders/folder_registry.h"
#include "folders/folder_tables.h"

namespace veskar::mkimage {

std::int32_t TailExtraOf(const ImageOptions& options) {
  const bool a5Signature = options.blockSize == 0x20000 && options.signature == Signature::A5;
  return a5Signature || options.tailMarker ? 48 : 0;
}

namespace {

using testing::FileHeaderFields;

constexpr std::uint16_t kUnregistered = 0xFFFF;
// Both partitions write their folder-table entry 0 here; files that wait for
// a folder declared later wait here too.
constexpr const char* kPhone = "Phone";
constexpr const char* kSeemFolder = "SEEMFILES";
// The folder where the rules that cut an object's units into files differ.
constexpr int kContinuationFolder = 7;
constexpr std::size_t kCFileNumbers = 9182;  // file and chunk numbers 0 to 9181
// The most data a chunk of a partition /c/ block carries: the block less its
// mark, one record and the record slot that ends the table.
constexpr std::size_t kMaxChunk = 0x20000 - 16 - 2 * 16;
// A name longer than this runs into the fixed fields of a file header.
constexpr std::size_t kMaxHeaderName = 37;

enum class Part { C = 0, A = 1 };
enum class Home { C, A, Shared, Seem };

struct Noise {
  double crossVersions = 0;  // a file has older versions in objects of their own
  double inVersions = 0;     // a file has older versions in its own object
  double staleCopy = 0;      // a data block or map is written twice, the first copy marked stale
  double markOld = 0;        // a table entry marks a unit of the older version stale
  double rewrite = 0;        // a file's header is written again with a newer stamp
  double reuse = 0;          // a file goes into the object of an earlier file
  double late = 0;           // a file comes before the entry of its folder
  double otherHeaderId = 0;  // a header carries an identifier other than its data's object
  double gaps = 0;           // object and file numbers are left unused
  double cOldCopies = 0;     // a partition /c/ file has older copies of its chunks
  double cFolderChunks = 0;  // a partition /c/ folder entry carries data chunks
  double cErased = 0;        // erased and empty partition /c/ blocks, per block
  int orphans = 0;           // objects of data units without a header
  int junk = 0;              // units that neither view knows
  int seemUnfinished = 0;    // SEEM records without a map table
  int seemOldVersions = 0;   // older assemblies of a SEEM record
  ALayoutNoise layout;
};

Noise NoiseOf(int level) {
  Noise n;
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

// The relative paths of a folder table, with "/" and no trailing separator.
std::map<std::string, int> TableIndex(const folders::FolderTable& table) {
  std::map<std::string, int> index;
  for (std::size_t i = 0; i < table.size(); ++i) {
    std::string path(table[i]);
    std::replace(path.begin(), path.end(), '\\', '/');
    while (!path.empty() && path.back() == '/') path.pop_back();
    index.emplace(path, static_cast<int>(i));
  }
  return index;
}

struct FileItem {
  std::string path;
  std::string folder;
  std::string name;
  std::u16string name16;
  const Bytes* data = nullptr;
  Home home = Home::Shared;
  bool aOk = false;  // the name fits a file header record
  Part part = Part::C;
  bool late = false;
  bool joined = false;  // shares the object of an earlier file of partition /a/
  double key = 0;
};

struct SeemRecord {
  std::uint16_t number = 0;
  bool perUnit = false;
  const Bytes* whole = nullptr;     // SB<n>.dat
  std::vector<const Bytes*> units;  // SB<n>_<k>.dat, by k
};

// One partition's view of the folders: its table, the folders it declares
// with the numbers they receive, and everything it numbers in order.
struct PartPlan {
  struct Entry {
    std::uint16_t number = 0;
    std::string folder;        // a folder entry, or
    FileItem* file = nullptr;  // a file's (first) object or entry, or
    int extra = -1;            // an object of partition /a/ that holds no tree file
  };

  Part part = Part::C;
  const folders::FolderTable* table = nullptr;
  std::map<std::string, int> tableIndex;
  std::set<std::string> declared;
  std::map<std::string, double> key;
  std::map<std::string, std::uint16_t> number;
  std::vector<FileItem*> files;
  std::vector<Entry> entries;

  int TableNumber(const std::string& path) const {
    const auto it = tableIndex.find(path);
    return it == tableIndex.end() ? -1 : it->second;
  }
  bool IsDeclared(const std::string& path) const { return declared.count(path) != 0; }
  std::uint16_t FolderNumber(const std::string& path) const {
    const int table = TableNumber(path);
    if (table >= 0 && !IsDeclared(path)) return static_cast<std::uint16_t>(table);
    return number.at(path);
  }
  // The number that a folder entry for `folder` names as its parent.
  std::uint16_t ParentNumber(const std::string& folder) const {
    const std::string parent = ParentOf(folder);
    if (parent.empty()) return kUnregistered;
    const int table = TableNumber(parent);
    if (table >= 0) return static_cast<std::uint16_t>(table);
    return number.at(parent);
  }
};

Home HomeOf(const std::string& path) {
  const std::string top = TopOf(path);
  if (top == "a") return Home::A;
  if (top == "c") return Home::C;
  if (top == kSeemFolder) return Home::Seem;
  return Home::Shared;
}

bool HasDot(const std::string& name) {
  return name.find('.') != std::string::npos;
}

// Folder entries lose their extension (and everything up to a "\" or ":")
// when they are registered, so a name is stored with one extension more
// whenever it has a dot of its own, and now and then without one.
std::string FolderEntryNameFor(const std::string& name, Part part, Rng& rng) {
  static const std::vector<std::string> kExtensions = {".dir", ".", ".fld", ".d"};
  std::vector<std::string> tries;
  if (!HasDot(name) && rng.Chance(0.5)) tries.push_back(name);
  tries.push_back(name + rng.Pick(kExtensions));
  tries.push_back(name + ".");
  if (!HasDot(name)) tries.push_back(name);
  for (const std::string& stored : tries) {
    if (folders::FolderEntryName(stored) != name) continue;
    if (part == Part::A && Utf16Of(stored)->size() > kMaxHeaderName) continue;
    return stored;
  }
  throw MkimageError("folder name too long for partition /a/: " + name);
}

bool FolderNameOk(const std::string& name, Part part) {
  if (name.find_first_of(":\\") != std::string::npos) return false;
  const auto name16 = Utf16Of(name);
  if (!name16) return false;
  if (part == Part::C) return true;
  if (HasSurrogates(*name16)) return false;
  return name16->size() + (HasDot(name) ? 1 : 0) <= kMaxHeaderName;
}

// Parses "SB<n>.dat" and "SB<n>_<k>.dat" (decimal without leading zeros).
bool ParseSeemName(const std::string& name, std::uint32_t& n, std::uint32_t& k, bool& perUnit) {
  auto number = [](std::string_view text, std::uint32_t& out) {
    if (text.empty() || text.size() > 5 || (text.size() > 1 && text[0] == '0')) return false;
    for (char c : text) {
      if (c < '0' || c > '9') return false;
    }
    std::from_chars(text.data(), text.data() + text.size(), out);
    return true;
  };
  if (name.size() < 7 || name.rfind("SB", 0) != 0 || name.substr(name.size() - 4) != ".dat")
    return false;
  const std::string_view middle = std::string_view(name).substr(2, name.size() - 6);
  const auto underscore = middle.find('_');
  perUnit = underscore != std::string_view::npos;
  if (!perUnit) return number(middle, n);
  return number(middle.substr(0, underscore), n) && number(middle.substr(underscore + 1), k);
}

// Units of one mapped version, kept so that a newer version can mark them stale.
struct MappedRefs {
  std::vector<UnitRef> blocks;
  std::vector<UnitRef> maps;
};

enum class VKind { Empty, Single, Mapped };

struct Version {
  VKind kind = VKind::Empty;
  const Bytes* data = nullptr;
  Bytes own;  // contents of an older version
  std::uint16_t object = 0;
  bool inObject = true;  // false: an older version in an object of its own
  int extra = -1;        // that object's index among the extra objects
  bool final = false;
};

struct AFile {
  FileItem* item = nullptr;
  std::uint16_t folder = 0;
  std::uint16_t object = 0;
  VKind kind = VKind::Empty;
  std::vector<Version> versions;  // oldest first, the final one last
  bool rewrite = false;
  bool joined = false;  // stored in the object of the file before it in its group
  std::size_t group = 0;
  MappedRefs previous;  // the last in-object mapped version placed
};

struct Event {
  double time = 0;
  enum Kind { FileVersion, FolderEntry, SeemVersion, SeemUnit, Orphan, Junk } kind = Junk;
  std::size_t index = 0;
  std::size_t sub = 0;
};

class ImageMaker {
 public:
  ImageMaker(const Tree& tree, const ImageOptions& options)
      : tree_(tree),
        options_(options),
        noise_(NoiseOf(options.noise)),
        rng_(options.seed ^ 0x6D6B696D616765ull) {
    if (options.blockSize != 0x40000 && options.blockSize != 0x20000) {
      throw MkimageError("block size must be 0x40000 or 0x20000");
    }
    if (options.cShare < 0 || options.cShare > 1) throw MkimageError("share must lie in 0..1");
    plans_[0].part = Part::C;
    plans_[0].table = &folders::CDirs();
    plans_[1].part = Part::A;
    plans_[1].table = &folders::ADirs();
    for (PartPlan& plan : plans_) plan.tableIndex = TableIndex(*plan.table);
  }

  Bytes Build();
  const ImageStats& stats() const { return stats_; }

 private:
  PartPlan& Plan(Part part) { return plans_[static_cast<int>(part)]; }

  void CollectFiles();
  void AssignParts();
  void Declare();
  void ChooseLate();
  void Order(PartPlan& plan);
  void Number(PartPlan& plan, std::size_t limit, const std::vector<double>& extraKeys,
              std::vector<std::uint16_t>& extraNumbers);
  Bytes BuildC();
  Bytes BuildA();

  void PlanAFiles();
  MappedRefs PlaceMapped(UnitPlacer& placer, View view, std::uint16_t id, const Bytes& content,
                         const MappedRefs* previous, bool staleCopies);
  void PlaceVersion(UnitPlacer& placer, std::size_t fileIndex, std::size_t versionIndex);
  void PlaceSeemVersion(UnitPlacer& placer, std::size_t record, std::size_t version);
  std::int32_t NextStamp() {
    stamp_ += static_cast<std::int32_t>(rng_.Between(1, 3));
    return stamp_;
  }
  // Files up to this size may be stored as one single data unit.
  std::size_t SingleLimit() const {
    return std::min<std::size_t>(MaxUnitBytes(options_.blockSize, TailExtraOf(options_)),
                                 16 * 1024);
  }

  const Tree& tree_;
  ImageOptions options_;
  Noise noise_;
  Rng rng_;
  std::vector<FileItem> files_;
  std::vector<std::string> emptyLeaves_;
  std::vector<SeemRecord> seems_;
  PartPlan plans_[2];

  std::vector<AFile> aFiles_;
  std::vector<std::vector<std::size_t>> groups_;  // files that share one object, in order
  std::vector<double> extraKeys_;                 // objects that hold no tree file
  std::vector<std::uint16_t> extraObjects_;
  std::vector<std::size_t> orphanExtras_;
  // Per SEEM record: the contents of its versions (older ones first); the
  // marks that a version puts on the one before.
  std::vector<std::vector<Bytes>> seemVersions_;
  std::vector<MappedRefs> seemPrevious_;
  std::map<std::uint16_t, std::uint16_t> lastHeaderBlock_;
  std::map<std::uint16_t, std::size_t> lastFileIn_;
  std::int32_t stamp_ = 0;
  ImageStats stats_;
};

void ImageMaker::CollectFiles() {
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
      if (item.folder != kSeemFolder || !ParseSeemName(item.name, n, k, perUnit) || n > 0xFFFE) {
        throw MkimageError("not a SEEM record file (SB<n>.dat or SB<n>_<k>.dat): " + path);
      }
      if (data.size() % 128 != 0) {
        throw MkimageError("SEEM record files hold whole 128-byte units: " + path);
      }
      SeemRecord& record = seems[n];
      record.number = static_cast<std::uint16_t>(n);
      if ((record.whole != nullptr || !record.units.empty()) && record.perUnit != perUnit) {
        throw MkimageError("SEEM record " + std::to_string(n) + " has both kinds of files");
      }
      record.perUnit = perUnit;
      if (perUnit) {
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
      if (!holding.insert(at).second) break;
    }
  }
  for (const std::string& folder : tree_.folders) {
    if (holding.count(folder) == 0) holding.insert(ParentOf(folder));
  }
  for (const std::string& folder : tree_.folders) {
    if (holding.count(folder) == 0) emptyLeaves_.push_back(folder);
  }
}

// Whether every folder from `folder` up to the table fits a folder entry of `part`.
bool ChainOk(const PartPlan& plan, const std::string& folder) {
  for (std::string at = folder; !at.empty(); at = ParentOf(at)) {
    if (plan.TableNumber(at) >= 0) return true;
    if (!FolderNameOk(LastPart(at), plan.part)) return false;
  }
  return true;
}

void ImageMaker::AssignParts() {
  Rng rng = rng_.Fork();
  PartPlan& a = Plan(Part::A);
  PartPlan& c = Plan(Part::C);
  for (FileItem& f : files_) {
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
      f.part = !aOk ? Part::C : !cOk ? Part::A : rng.Chance(options_.cShare) ? Part::C : Part::A;
    }
  }
}

void ImageMaker::Declare() {
  Rng rng = rng_.Fork();
  for (PartPlan& plan : plans_) {
    plan.declared.clear();
    plan.files.clear();
  }
  auto declareUp = [](PartPlan& plan, const std::string& from) {
    for (std::string at = from; !at.empty() && plan.TableNumber(at) < 0; at = ParentOf(at)) {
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
void ImageMaker::ChooseLate() {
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
    if (!plan.IsDeclared(f.folder) || taken.count(f.name) != 0) continue;
    if (!rng.Chance(noise_.late)) continue;
    f.late = true;
    taken.insert(f.name);
    ++stats_.lateFiles;
  }
}

Bytes ImageMaker::Build() {
  CollectFiles();
  AssignParts();
  Declare();
  const auto cCount = [&] { return Plan(Part::C).files.size() + Plan(Part::C).declared.size(); };
  if (cCount() > kCFileNumbers) {
    // Partition /c/ holds 9182 entries at most: the shared files move on.
    for (FileItem& f : files_) {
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
  Number(Plan(Part::C), kCFileNumbers, {}, none);
  Number(Plan(Part::A), 0xFFFF, extraKeys_, extraObjects_);
  for (AFile& f : aFiles_) {
    for (Version& v : f.versions) {
      if (!v.inObject) v.object = extraObjects_[static_cast<std::size_t>(v.extra)];
    }
  }
  // Objects of the files: a group's first file owns the object.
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

  stats_.cFiles = Plan(Part::C).files.size();
  stats_.aFiles = Plan(Part::A).files.size();
  stats_.cFolders = Plan(Part::C).declared.size();
  stats_.aFolders = Plan(Part::A).declared.size();
  stats_.seemRecords = seems_.size();
  const Bytes c = BuildC();
  const Bytes a = BuildA();
  Bytes image;
  image.reserve(c.size() + a.size());
  image.insert(image.end(), c.begin(), c.end());
  image.insert(image.end(), a.begin(), a.end());
  return image;
}

// Gives every declared folder and every file a place in the partition's
// order: folders after the folders that hold them, files after their folder
// or, when they are late, before it.
void ImageMaker::Order(PartPlan& plan) {
  Rng rng = rng_.Fork();
  std::map<std::string, std::vector<std::string>> children;
  std::vector<std::string> ready;
  for (const std::string& folder : plan.declared) {
    const std::string parent = ParentOf(folder);
    if (plan.IsDeclared(parent)) {
      children[parent].push_back(folder);
    } else {
      ready.push_back(folder);
    }
  }
  std::vector<double> keys(plan.declared.size());
  for (double& k : keys) k = rng.Unit();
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
void ImageMaker::Number(PartPlan& plan, std::size_t limit, const std::vector<double>& extraKeys,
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
    if (!f->joined) items.push_back({f->key, nullptr, f, -1});
  }
  for (std::size_t i = 0; i < extraKeys.size(); ++i) {
    items.push_back({extraKeys[i], nullptr, nullptr, static_cast<int>(i)});
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& x, const Item& y) { return x.key < y.key; });
  if (items.size() > limit) {
    throw MkimageError(std::string("too many entries for partition ") +
                       (plan.part == Part::A ? "/a/" : "/c/") + ": " +
                       std::to_string(items.size()));
  }
  std::size_t gapsLeft =
      noise_.gaps > 0 ? std::min<std::size_t>(limit - items.size(), 20 + items.size() / 10) : 0;
  std::size_t number = gapsLeft > 0 ? rng.Below(std::min<std::size_t>(gapsLeft, 8) + 1) : 0;
  gapsLeft -= number;
  std::uint16_t registered = 0;
  extraNumbers.assign(extraKeys.size(), 0);
  plan.number.clear();
  plan.entries.clear();
  for (const Item& item : items) {
    if (gapsLeft > 0 && rng.Chance(noise_.gaps)) {
      const std::size_t skip = std::min<std::size_t>(gapsLeft, 1 + rng.Below(3));
      number += skip;
      gapsLeft -= skip;
    }
    PartPlan::Entry entry;
    entry.number = static_cast<std::uint16_t>(number);
    if (item.folder != nullptr) {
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

Bytes ImageMaker::BuildC() {
  Rng rng = rng_.Fork();
  PartPlan& plan = Plan(Part::C);
  testing::CImage current;
  testing::CImage older;
  std::vector<const PartPlan::Entry*> order;
  for (const PartPlan::Entry& entry : plan.entries) order.push_back(&entry);
  if (noise_.cErased > 0) rng.Shuffle(order);
  for (const PartPlan::Entry* entry : order) {
    std::size_t chunkSize = rng.Chance(0.5) ? 0x8000 : 1 + rng.LogUniform(16, kMaxChunk - 1);
    // Chunk numbers end at 9181: a large file needs large chunks.
    const std::size_t size = entry->file != nullptr ? entry->file->data->size() : 0;
    chunkSize = std::max(chunkSize, (size + kCFileNumbers - 2) / (kCFileNumbers - 1));
    if (entry->file == nullptr) {
      const std::string stored = FolderEntryNameFor(LastPart(entry->folder), Part::C, rng);
      const Bytes bytes =
          testing::CEntryBytes(plan.ParentNumber(entry->folder), *Utf16Of(stored), true);
      const Bytes chunks =
          rng.Chance(noise_.cFolderChunks) ? rng.RandomBytes(rng.Between(1, 300)) : Bytes();
      current.AddFile(entry->number, bytes, chunks, chunkSize);
      continue;
    }
    const FileItem& f = *entry->file;
    const std::uint16_t folder = plan.FolderNumber(f.folder);
    if (rng.Chance(noise_.cOldCopies)) {
      // Older copies of the entry and of some chunks; the image's later
      // copies replace them, and they never reach past the file's last chunk.
      std::u16string oldName = f.name16;
      if (rng.Chance(0.5)) oldName += u"~old";
      const std::size_t oldSize = f.data->empty() ? 0 : rng.Below(f.data->size() + 1);
      ++stats_.cOlderCopies;
      older.AddFile(entry->number, testing::CEntryBytes(folder, oldName), rng.RandomBytes(oldSize),
                    chunkSize);
    }
    current.AddFile(entry->number, testing::CEntryBytes(folder, f.name16), *f.data, chunkSize);
  }

  std::vector<const Bytes*> blocks;
  for (std::size_t i = 0; i < older.BlockCount(); ++i) blocks.push_back(&older.Block(i).bytes());
  std::vector<const Bytes*> rest;
  for (std::size_t i = 0; i < current.BlockCount(); ++i) rest.push_back(&current.Block(i).bytes());
  std::vector<testing::CBlock> blank;
  const auto blanks = static_cast<std::size_t>(
      static_cast<double>(rest.size() + 2) * noise_.cErased + rng.Unit() * (noise_.cErased > 0));
  blank.reserve(blanks);
  for (std::size_t k = 0; k < blanks; ++k) {
    blank.emplace_back(rng.Chance(0.7) ? testing::kCMarkErased : testing::kCMarkUsed);
    rest.push_back(&blank.back().bytes());
  }
  stats_.cBlankBlocks = blanks;
  if (noise_.cErased > 0) rng.Shuffle(rest);
  blocks.insert(blocks.end(), rest.begin(), rest.end());
  return Concat(blocks);
}

void ImageMaker::PlanAFiles() {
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

// A mapped file or SEEM record: data blocks (instance e for the maps of
// entry e), maps, a map table. With `previous`, entries mark units of the
// older version stale; with `staleCopies`, some blocks and maps are written
// twice and the first copy is marked stale.
MappedRefs ImageMaker::PlaceMapped(UnitPlacer& placer, View view, std::uint16_t id,
                                   const Bytes& content, const MappedRefs* previous,
                                   bool staleCopies) {
  Rng& rng = rng_;
  const std::size_t maxPiece = std::min<std::size_t>(placer.MaxUnitBytes(), 64 * 1024);
  const std::size_t size = content.size();
  std::size_t unit;
  if (rng.Chance(0.15)) {
    unit = 128 * static_cast<std::size_t>(rng.Between(1, 4));  // many blocks, many maps
  } else {
    unit = 128 * rng.LogUniform(1, maxPiece / 128);
  }
  unit = std::max<std::size_t>(unit, (size / 3000 + 127) / 128 * 128);
  std::vector<std::size_t> pieces;
  for (std::size_t at = 0; at < size;) {
    std::size_t piece = rng.Chance(0.5) ? unit : 128 * (1 + rng.Below(unit / 128));
    piece = std::min(piece, size - at);
    pieces.push_back(piece);
    at += piece;
  }
  const std::size_t maxEntries = placer.MaxTableEntries();
  std::size_t maps = 1;
  if (pieces.size() > 1 && rng.Chance(0.6)) {
    maps = static_cast<std::size_t>(rng.Between(
        1, std::min<std::int64_t>(static_cast<std::int64_t>(pieces.size()), unit <= 512 ? 64 : 6)));
  }
  maps = std::max(maps, (pieces.size() + maxEntries - 1) / maxEntries);
  // Where each map's pieces start: `maps` distinct cuts, the first at 0;
  // an even split when a random one gives a map more entries than it holds.
  std::vector<std::size_t> starts = {0};
  {
    std::set<std::size_t> cuts;
    while (cuts.size() + 1 < maps) cuts.insert(1 + rng.Below(pieces.size() - 1));
    starts.insert(starts.end(), cuts.begin(), cuts.end());
    starts.push_back(pieces.size());
    for (std::size_t e = 0; e + 1 < starts.size(); ++e) {
      if (starts[e + 1] - starts[e] <= maxEntries) continue;
      starts.clear();
      for (std::size_t m = 0; m <= maps; ++m) starts.push_back(pieces.size() * m / maps);
      break;
    }
  }

  std::deque<UnitRef> oldBlocks;
  std::deque<UnitRef> oldMaps;
  if (previous != nullptr) {
    oldBlocks.assign(previous->blocks.begin(), previous->blocks.end());
    oldMaps.assign(previous->maps.begin(), previous->maps.end());
  }
  MappedRefs refs;
  std::vector<UnitRef> tableStale;
  std::size_t at = 0;
  for (std::size_t e = 0; e + 1 < starts.size(); ++e) {
    const auto instance = static_cast<std::uint16_t>(e);
    std::vector<UnitRef> live;
    std::vector<UnitRef> stale;
    for (std::size_t p = starts[e]; p < starts[e + 1]; ++p) {
      UnitRef mark = kNoUnit;
      if (staleCopies && rng.Chance(noise_.staleCopy)) {
        mark = placer.DataBlock(view, id, instance, rng.RandomBytes(pieces[p]));
        ++stats_.staleCopies;
      } else if (!oldBlocks.empty() && rng.Chance(noise_.markOld)) {
        ++stats_.staleMarks;
        mark = oldBlocks.front();
        oldBlocks.pop_front();
      }
      const auto from = content.begin() + static_cast<std::ptrdiff_t>(at);
      live.push_back(placer.DataBlock(view, id, instance,
                                      Bytes(from, from + static_cast<std::ptrdiff_t>(pieces[p]))));
      stale.push_back(mark);
      at += pieces[p];
    }
    UnitRef mapMark = kNoUnit;
    if (staleCopies && rng.Chance(noise_.staleCopy)) {
      mapMark = placer.Map(view, id, live);
      ++stats_.staleCopies;
    } else if (!oldMaps.empty() && rng.Chance(noise_.markOld)) {
      ++stats_.staleMarks;
      mapMark = oldMaps.front();
      oldMaps.pop_front();
    }
    refs.maps.push_back(placer.Map(view, id, live, stale));
    refs.blocks.insert(refs.blocks.end(), live.begin(), live.end());
    tableStale.push_back(mapMark);
  }
  placer.MapTable(view, id, refs.maps, tableStale);
  return refs;
}

void ImageMaker::PlaceVersion(UnitPlacer& placer, std::size_t fileIndex, std::size_t versionIndex) {
  AFile& f = aFiles_[fileIndex];
  Version& v = f.versions[versionIndex];
  const std::uint16_t object = v.object;
  // The next file of an object starts in a block after the last header of
  // the file before it, which is where the extractor cuts between them.
  const auto last = lastFileIn_.find(object);
  if (last != lastFileIn_.end() && last->second != fileIndex &&
      placer.CurrentBlock() <= lastHeaderBlock_.at(object)) {
    placer.NextBlock();
  }
  switch (v.kind) {
    case VKind::Empty:
      break;
    case VKind::Single:
      placer.SingleData(View::File, object, *v.data);
      break;
    case VKind::Mapped: {
      const bool marks = v.inObject && !f.previous.blocks.empty();
      MappedRefs refs = PlaceMapped(placer, View::File, object, *v.data,
                                    marks ? &f.previous : nullptr, options_.noise > 0);
      if (v.inObject) f.previous = std::move(refs);
      break;
    }
  }
  auto header = [&](std::int32_t stamp) {
    FileHeaderFields fields;
    fields.name = f.item->name16;
    fields.stamp = stamp;
    fields.fileSize = fields.storedSize = static_cast<std::int32_t>(v.data->size());
    fields.folder = f.folder;
    fields.dataId = object;
    std::uint16_t unitId = object;
    if (object != 0 && rng_.Chance(noise_.otherHeaderId)) {
      unitId = static_cast<std::uint16_t>(rng_.Between(1, 0xFFFE));
    }
    const UnitRef ref = placer.Header(unitId, fields);
    lastHeaderBlock_[object] = ref.block;
    lastFileIn_[object] = fileIndex;
  };
  header(NextStamp());
  if (!v.final) ++(v.inObject ? stats_.olderVersions : stats_.olderObjects);
  if (v.final && f.rewrite) {
    ++stats_.headerRewrites;
    if (rng_.Chance(0.3)) placer.NextBlock();
    header(NextStamp());
  }
}

void ImageMaker::PlaceSeemVersion(UnitPlacer& placer, std::size_t record, std::size_t version) {
  const SeemRecord& r = seems_[record];
  const Bytes& content = seemVersions_[record][version];
  if (content.empty()) {
    // Nothing to assemble: a map and a table without entries.
    placer.Map(View::Seem, r.number, {});
    placer.MapTable(View::Seem, r.number, {});
    return;
  }
  // A newer assembly that marks the older one stale starts a block of its
  // own: the SEEM builders resolve entries before they delete stale units,
  // and a stale unit beside the new ones would shift their ordinals.
  const bool marks = version > 0 && rng_.Chance(0.5);
  if (marks) placer.NextBlock();
  seemPrevious_[record] = PlaceMapped(placer, View::Seem, r.number, content,
                                      marks ? &seemPrevious_[record] : nullptr, false);
}

Bytes ImageMaker::BuildA() {
  FdiImageBuilder builder(options_.blockSize);
  UnitPlacer placer(builder, options_.blockSize, TailExtraOf(options_));
  PartPlan& plan = Plan(Part::A);
  std::vector<Event> events;
  auto chain = [&](std::vector<Event> links) {
    std::vector<double> times(links.size());
    for (double& t : times) t = rng_.Unit();
    std::sort(times.begin(), times.end());
    for (std::size_t i = 0; i < links.size(); ++i) {
      links[i].time = times[i];
      events.push_back(links[i]);
    }
  };
  for (const std::vector<std::size_t>& group : groups_) {
    std::vector<Event> links;
    for (std::size_t index : group) {
      for (std::size_t v = 0; v < aFiles_[index].versions.size(); ++v) {
        links.push_back({0, Event::FileVersion, index, v});
      }
    }
    chain(std::move(links));
  }
  for (std::size_t i = 0; i < plan.entries.size(); ++i) {
    if (!plan.entries[i].folder.empty()) events.push_back({rng_.Unit(), Event::FolderEntry, i, 0});
  }
  seemVersions_.assign(seems_.size(), {});
  seemPrevious_.assign(seems_.size(), {});
  for (std::size_t r = 0; r < seems_.size(); ++r) {
    const SeemRecord& record = seems_[r];
    std::vector<Event> links;
    if (record.perUnit) {
      for (std::size_t k = 0; k < record.units.size(); ++k)
        links.push_back({0, Event::SeemUnit, r, k});
    } else {
      std::vector<Bytes>& versions = seemVersions_[r];
      if (!record.whole->empty()) {
        for (std::int64_t k = rng_.Between(0, noise_.seemOldVersions); k > 0; --k) {
          versions.push_back(rng_.RandomBytes(128 * rng_.Between(1, 64)));
        }
      }
      versions.push_back(*record.whole);
      for (std::size_t v = 0; v < versions.size(); ++v)
        links.push_back({0, Event::SeemVersion, r, v});
    }
    chain(std::move(links));
  }
  for (std::size_t k = 0; k < orphanExtras_.size(); ++k) {
    events.push_back({rng_.Unit(), Event::Orphan, k, 0});
  }
  for (int k = 0; k < noise_.junk; ++k) events.push_back({rng_.Unit(), Event::Junk, 0, 0});
  std::set<std::uint32_t> usedRecords;
  for (const SeemRecord& r : seems_) usedRecords.insert(r.number);
  std::vector<std::uint16_t> unfinished;
  for (int k = 0; k < noise_.seemUnfinished; ++k) {
    std::uint16_t n = 0;
    do {
      n = static_cast<std::uint16_t>(rng_.Between(0, 3000));
    } while (!usedRecords.insert(n).second);
    unfinished.push_back(n);
    events.push_back({rng_.Unit(), Event::SeemUnit, SIZE_MAX, unfinished.size() - 1});
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const Event& x, const Event& y) { return x.time < y.time; });

  for (const Event& event : events) {
    switch (event.kind) {
      case Event::FileVersion:
        PlaceVersion(placer, event.index, event.sub);
        break;
      case Event::FolderEntry: {
        const PartPlan::Entry& entry = plan.entries[event.index];
        FileHeaderFields fields;
        fields.name = *Utf16Of(FolderEntryNameFor(LastPart(entry.folder), Part::A, rng_));
        fields.attr = 0x10;
        fields.folder = plan.ParentNumber(entry.folder);
        fields.dataId = entry.number;
        fields.stamp = NextStamp();
        placer.Header(entry.number, fields);
        break;
      }
      case Event::SeemVersion:
        PlaceSeemVersion(placer, event.index, event.sub);
        break;
      case Event::SeemUnit: {
        if (event.index == SIZE_MAX) {
          // A record whose writing stopped before its map table.
          const std::uint16_t n = unfinished[event.sub];
          std::vector<UnitRef> blocks;
          for (std::int64_t k = rng_.Between(1, 3); k > 0; --k) {
            blocks.push_back(
                placer.DataBlock(View::Seem, n, 0, rng_.RandomBytes(rng_.Between(1, 1024))));
          }
          if (rng_.Chance(0.5)) placer.Map(View::Seem, n, blocks);
          break;
        }
        const SeemRecord& r = seems_[event.index];
        static const std::uint8_t kTypes[] = {testing::kSeemSingleData, testing::kSeemDataBlock,
                                              testing::kSeemMap, testing::kSeemMapTable};
        const std::uint8_t type = event.sub == 0 ? testing::kSeemSingleData : kTypes[rng_.Below(4)];
        placer.Add(View::Seem, r.number, 0, type, *r.units[event.sub]);
        break;
      }
      case Event::Orphan: {
        // Units of an object whose header was never written.
        const std::uint16_t object = extraObjects_[orphanExtras_[event.index]];
        if (rng_.Chance(0.3)) {
          placer.SingleData(View::File, object, rng_.RandomBytes(rng_.Between(1, 2000)));
          break;
        }
        std::vector<UnitRef> blocks;
        for (std::int64_t k = rng_.Between(1, 3); k > 0; --k) {
          blocks.push_back(
              placer.DataBlock(View::File, object, 0, rng_.RandomBytes(rng_.Between(1, 4096))));
        }
        if (rng_.Chance(0.5)) placer.Map(View::File, object, blocks);
        break;
      }
      case Event::Junk:
        placer.Other(static_cast<std::uint16_t>(rng_.Between(0, 0xFFFE)),
                     rng_.RandomBytes(rng_.Between(1, 512)));
        break;
    }
  }
  stats_.orphanObjects = orphanExtras_.size();
  stats_.junkUnits = static_cast<std::size_t>(noise_.junk);
  stats_.unfinishedSeems = unfinished.size();
  Rng layoutRng = rng_.Fork();
  return LayOutA(builder.blocks(), options_, noise_.layout, layoutRng, &stats_);
}

}  // namespace

Bytes BuildPhoneImage(const Tree& tree, const ImageOptions& options, ImageStats* stats) {
  ImageMaker maker(tree, options);
  Bytes image = maker.Build();
  if (stats != nullptr) *stats = maker.stats();
  return image;
}

std::string Describe(const ImageStats& s) {
  auto item = [](const char* what, std::size_t n) {
    return std::string(what) + " " + std::to_string(n);
  };
  return item("partition /c/: files", s.cFiles) + ", " + item("declared folders", s.cFolders) +
         ", " + item("files with older chunk copies", s.cOlderCopies) + ", " +
         item("erased or empty blocks", s.cBlankBlocks) + "\n" +
         item("partition /a/: files", s.aFiles) + ", " + item("declared folders", s.aFolders) +
         ", " + item("SEEM records", s.seemRecords) + ", " + item("blocks", s.aBlocks) + ", " +
         item("spare blocks", s.spareBlocks) + ", " +
         item("older block copies", s.duplicateBlocks) + "\n" +
         item("files before their folder", s.lateFiles) + ", " +
         item("older versions in the same object", s.olderVersions) + ", " +
         item("in objects of their own", s.olderObjects) + ", " +
         item("files sharing an object", s.sharedObjects) + ", " +
         item("rewritten headers", s.headerRewrites) + ", " + item("stale copies", s.staleCopies) +
         ", " + item("stale marks on older versions", s.staleMarks) + ", " +
         item("objects without header", s.orphanObjects) + ", " +
         item("unknown units", s.junkUnits) + ", " +
         item("unfinished SEEM records", s.unfinishedSeems) + "\n";
}

}  // namespace veskar::mkimage
