#pragma once

// The plan of an image before any byte of it is written: which partition
// each file goes to, the folders each partition declares, the order and
// numbers of every entry and object, and the versions of each /a/ file.

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "a_layout.h"
#include "common.h"
#include "folders/folder_tables.h"
#include "image_builder.h"
#include "tree.h"

namespace veskar::mkimage {

constexpr std::uint16_t kUnregistered = 0xFFFF;
// Both partitions write their folder-table entry 0 here; files that wait for
// a folder declared later wait here too.
constexpr const char* kPhone = "Phone";
constexpr const char* kSeemFolder = "SEEMFILES";
// The folder where the rules that cut an object's units into files differ.
constexpr int kContinuationFolder = 7;
constexpr std::size_t kCFileNumbers = 9182;  // file and chunk numbers 0 to 9181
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

Noise NoiseOf(int level);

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

// Folder entries lose their extension (and everything up to a "\" or ":")
// when they are registered, so a name is stored with one extension more
// whenever it has a dot of its own, and now and then without one.
std::string FolderEntryNameFor(const std::string& name, Part part, Rng& rng);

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
};

// Plans an image of `tree`: every choice is drawn from `rng` (through forks
// of it, one per step), in a fixed order, so that a seed names one image.
// The plan points into `tree` and into itself, so it stays where it is made.
class ImagePlan {
 public:
  ImagePlan(const Tree& tree, const ImageOptions& options, const Noise& noise, Rng& rng,
            ImageStats& stats);
  ImagePlan(const ImagePlan&) = delete;
  ImagePlan& operator=(const ImagePlan&) = delete;

  const PartPlan& Plan(Part part) const { return plans_[static_cast<int>(part)]; }
  const std::vector<SeemRecord>& seems() const { return seems_; }
  const std::vector<AFile>& aFiles() const { return aFiles_; }
  // Files that share one object, in order.
  const std::vector<std::vector<std::size_t>>& groups() const { return groups_; }
  // The objects of partition /a/ that hold no tree file, by extra index.
  const std::vector<std::uint16_t>& extraObjects() const { return extraObjects_; }
  // Extra indexes of the objects whose units lack a header.
  const std::vector<std::size_t>& orphanExtras() const { return orphanExtras_; }

 private:
  PartPlan& Plan(Part part) { return plans_[static_cast<int>(part)]; }

  void CollectFiles();
  void AssignParts();
  void Declare();
  void ChooseLate();
  void Order(PartPlan& plan);
  void PlanAFiles();
  void Number(PartPlan& plan, std::size_t limit, const std::vector<double>& extraKeys,
              std::vector<std::uint16_t>& extraNumbers);
  void GiveObjects();
  // Files up to this size may be stored as one single data unit.
  std::size_t SingleLimit() const {
    return std::min<std::size_t>(MaxUnitBytes(options_.blockSize, TailExtraOf(options_)),
                                 16 * 1024);
  }

  const Tree& tree_;
  const ImageOptions& options_;
  const Noise& noise_;
  Rng& rng_;
  ImageStats& stats_;
  std::vector<FileItem> files_;
  std::vector<std::string> emptyLeaves_;
  std::vector<SeemRecord> seems_;
  PartPlan plans_[2];

  std::vector<AFile> aFiles_;
  std::vector<std::vector<std::size_t>> groups_;
  std::vector<double> extraKeys_;
  std::vector<std::uint16_t> extraObjects_;
  std::vector<std::size_t> orphanExtras_;
};

}  // namespace veskar::mkimage
