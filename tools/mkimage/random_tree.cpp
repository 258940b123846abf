/*
 * Generates a random Tree of folders and files for image tests. RandomTree builds one Maker, whose
 * Make first lays out folders (ImageFolders for phone-image trees, HsFolders when options.forHs),
 * then marks every folder path as taken in names_, then draws the file sizes. It then puts each
 * file in a folder picked from fileFolders_, under a name made unique by UniqueIn. Last it adds
 * SEEM pieces in "SEEMS" or records in "SEEMFILES". Every choice is a draw from rng_, so the order
 * of these steps decides which tree a seed gives.
 */
#include "random_tree.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "folders/folder_tables.h"

namespace veskar::mkimage {
namespace {

// g++ 12 at -O3 warns (-Wrestrict) that the copy inside std::string may
// overlap wherever a literal is put before a string ("/" + name) and even on
// `name = "f"`: its range analysis of the inlined library code is wrong, and
// rewriting one expression only moves the warning to the next.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

// Stem words for file and folder names. They mix ASCII with spaces, doubled spaces, punctuation
// and a leading '#', Latin letters with diacritics and several non-Latin scripts, so names
// exercise UTF-8 and UTF-16 handling. The list is a function-local static, built once.
const std::vector<std::string>& Words() {
  static const std::vector<std::string> kWords = {
      "photo", "IMG_0001",   "Song", "notes",     "readme", "data",       "Kontakte", "mix",
      "track", "a",          "x y",  "v1.2",      "(1)",    "Copy of it", "DSC",      "voice",
      "#tag",  "b-side",     "Z",    "new  file", "Привет", "日本語",     "café",     "naïve",
      "Ärger", "smørrebrød", "ß",    "€uro",      "中文",   "ελληνικά",   "עברית",    "한글",
      "ñandú", "Łódź",       "çà",   "ЁЖ"};
  return kWords;
}

// Extensions appended after the stem. The empty string is listed twice, which doubles the odds of
// a name without one. The list mixes letter cases and includes a two-dot extension.
const std::vector<std::string>& Extensions() {
  static const std::vector<std::string> kExtensions = {
      ".jpg", ".mp3", ".txt", ".3gp", ".amr", ".dat", ".tar.gz", "", ".JPG", ".m4a", ".vcf", ""};
  return kExtensions;
}

// Length in UTF-16 code units, so a character outside the Basic Multilingual Plane counts as two;
// text must be valid UTF-8 for Utf16Of's result to hold a value.
std::size_t Units16(const std::string& text) {
  return Utf16Of(text)->size();
}

// The name cut to at most `units` UTF-16 code units, never inside a character.
std::string TrimUnits(const std::string& name, std::size_t units) {
  std::u16string wide = *Utf16Of(name);
  if (wide.size() <= units) return name;
  wide.resize(units);
  // A trailing high surrogate means the cut split a pair. For 36 units followed by a two-unit
  // emoji, cutting to 37 leaves the high half, which is dropped to give 36.
  if (!wide.empty() && wide.back() >= 0xD800 && wide.back() < 0xDC00) wide.pop_back();
  return Utf8Of(wide);
}

// Make adds to tree_, fileFolders_ and names_ without clearing them, so each Maker builds one
// tree.
class Maker {
 public:
  // The seed is XOR-ed with a fixed constant, so rng_ does not start from options.seed itself.
  explicit Maker(const RandomTreeOptions& options)
      : o_(options), rng_(options.seed ^ 0x74726565ull) {}

  Tree Make();

 private:
  std::string FileName(bool longNames);
  std::string FolderName();
  std::uint64_t Size();
  Bytes Content(std::uint64_t size);
  std::string UniqueIn(const std::string& folder, std::string name);
  void ImageFolders();
  void HsFolders();
  void SizesForTotal(std::vector<std::uint64_t>& sizes);

  RandomTreeOptions o_;
  Rng rng_;
  // The tree being built; Make returns it.
  Tree tree_;
  std::vector<std::string> fileFolders_;  // where files may go
  std::set<std::string> names_;           // "folder/name" taken
};

// Builds a name from a random word and an optional "_" plus a number below 1000. With longNames it
// may add more words until the name reaches at least 60 UTF-16 units, and sometimes an emoji. Then
// comes an extension and, one time in twenty, a leading dot. The result is cut to 100 units for
// long names, 37 otherwise.
std::string Maker::FileName(bool longNames) {
  std::string name = rng_.Pick(Words());
  if (rng_.Chance(0.4)) name += "_" + std::to_string(rng_.Below(1000));
  if (longNames && rng_.Chance(0.2)) {
    while (Units16(name) < 60) name += " " + rng_.Pick(Words());
    if (rng_.Chance(0.3)) name += "\xF0\x9F\x98\x80";  // outside the Basic Multilingual Plane
  }
  name += rng_.Pick(Extensions());
  if (rng_.Chance(0.05)) name = "." + name;
  name = TrimUnits(name, longNames ? 100 : 37);
  // "." and ".." would name the folder itself or its parent, so these, like an empty result,
  // become "f".
  if (name.empty() || name == "." || name == "..") name = "f";
  return name;
}

// A word, sometimes followed by ".dir" or by a space and a number below 100; no length cut is
// applied here.
std::string Maker::FolderName() {
  std::string name = rng_.Pick(Words());
  if (rng_.Chance(0.3)) name += rng_.Chance(0.5) ? ".dir" : " " + std::to_string(rng_.Below(100));
  return name;
}

// Registers "folder/name" in names_ and returns the name used. On a clash it prefixes the original
// stem with 2, 3, … and cuts to 37 units: if "Phone/notes.txt" is taken, the next try is
// "2notes.txt". Every successful insert reserves the returned name.
std::string Maker::UniqueIn(const std::string& folder, std::string name) {
  const std::string stem = name;
  for (int k = 2; !names_.insert(folder + "/" + name).second; ++k) {
    name = TrimUnits(std::to_string(k) + stem, 37);
  }
  return name;
}

// Draws each size on its own. About 8% are empty, 10% fall between 1 and 640 bytes, and 12% are
// 128 times a draw from 1 to 64. The remaining 70% are log-uniform between minSize (raised to at
// least 1) and maxSize.
std::uint64_t Maker::Size() {
  const double r = rng_.Unit();
  if (r < 0.08) return 0;
  if (r < 0.18) return rng_.Between(1, 640);
  if (r < 0.3) return 128 * rng_.Between(1, 64);
  return rng_.LogUniform(std::max<std::uint64_t>(o_.minSize, 1), o_.maxSize);
}

// Random bytes of exactly size. For a non-empty file, one time in five a run of zeros starts at a
// random offset and is cut off at the data's end. For example, a run of 300 from offset 900 in a
// 1000-byte file zeroes only bytes 900 to 999.
Bytes Maker::Content(std::uint64_t size) {
  Bytes data = rng_.RandomBytes(size);
  if (size > 0 && rng_.Chance(0.2)) {
    // Runs of zeros, as files of a phone hold them.
    const std::size_t from = rng_.Below(size);
    std::fill(data.begin() + static_cast<std::ptrdiff_t>(from),
              data.begin() + static_cast<std::ptrdiff_t>(
                                 std::min<std::uint64_t>(size, from + rng_.Between(1, 3000))),
              0);
  }
  return data;
}

void Maker::ImageFolders() {
  // Phone folders of both tables, some of them empty, then folders declared
  // below them (and below each other), some deep.
  std::vector<std::string> tops;
  for (const auto* table : {&folders::ADirs(), &folders::CDirs()}) {
    // Entry 0 of each table is skipped, and each other entry is taken with chance 0.12.
    // Backslashes are turned into slashes and trailing slashes dropped, to match Tree's path form.
    for (std::size_t i = 1; i < table->size(); ++i) {
      if (!rng_.Chance(0.12)) continue;
      std::string path((*table)[i]);
      std::replace(path.begin(), path.end(), '\\', '/');
      while (path.back() == '/') path.pop_back();
      tree_.AddFolder(path);
      fileFolders_.push_back(path);
    }
  }
  // These two folders are always present, so fileFolders_ is never empty when files are placed.
  tree_.AddFolder("a/mobile/picture");
  fileFolders_.push_back("a/mobile/picture");
  tree_.AddFolder("c/mobile/audio");
  fileFolders_.push_back("c/mobile/audio");
  if (rng_.Chance(0.8)) {
    tree_.AddFolder("Phone");
    fileFolders_.push_back("Phone");
  }
  if (rng_.Chance(0.25)) {
    const std::string top = rng_.Chance(0.5) ? "Memory card" : "Документы";
    tree_.AddFolder(top);
    fileFolders_.push_back(top);
  }
  // parents grows as folders are declared, so later folders can land below earlier ones and
  // nesting builds up.
  std::vector<std::string> parents = fileFolders_;
  for (std::size_t k = 0; k < o_.folders; ++k) {
    std::string parent = rng_.Pick(parents);
    std::string name = FolderName();
    name = UniqueIn(parent, name);
    const std::string path = parent + "/" + name;
    tree_.AddFolder(path);
    parents.push_back(path);
    fileFolders_.push_back(path);
  }
  if (rng_.Chance(0.5)) {
    // A deep chain.
    std::string path = rng_.Pick(parents);
    // Levels are named "d<depth>" counting down, so a depth of 4 gives .../d4/d3/d2/d1; only the
    // deepest level is added to fileFolders_.
    for (std::int64_t depth = rng_.Between(4, 10); depth > 0; --depth) {
      path += "/" + UniqueIn(path, "d" + std::to_string(depth));
      tree_.AddFolder(path);
    }
    fileFolders_.push_back(path);
  }
  // Folders added from here on are not put in fileFolders_, so no file is placed directly in them.
  if (!o_.emptyFolders) return;
  if (rng_.Chance(0.3)) tree_.AddFolder("a/mobile/video");  // an empty phone folder
  for (std::int64_t k = rng_.Between(0, 3); k > 0; --k) {
    const std::string parent = rng_.Pick(parents);
    tree_.AddFolder(parent + "/" + UniqueIn(parent, "empty" + std::to_string(k)));
  }
  if (rng_.Chance(0.1)) tree_.AddFolder("SEEMFILES");
}

// For .hs trees folders are only candidates in fileFolders_ and are never added to tree_. A folder
// enters the tree only as the ancestor of a file, so none is left empty. "a" is always added, so
// the list is never empty.
void Maker::HsFolders() {
  static const std::vector<std::string> kFolders = {
      "a",     "a/mobile/picture", "a/mobile/audio",    "c/mobile/other", "Phone", "b",
      "x y/z", "Документы/2024",   "a/mobile/temp/eopu"};
  for (const std::string& folder : kFolders) {
    if (rng_.Chance(0.6)) fileFolders_.push_back(folder);
  }
  fileFolders_.push_back("a");
  std::vector<std::string> parents = fileFolders_;
  for (std::size_t k = 0; k < o_.folders; ++k) {
    const std::string parent = rng_.Pick(parents);
    std::string path = parent + "/" + UniqueIn(parent, FolderName());
    parents.push_back(path);
    fileFolders_.push_back(path);
  }
}

void Maker::SizesForTotal(std::vector<std::uint64_t>& sizes) {
  // size = min * (max/min)^(u^g): g found by bisection so that the sizes
  // add up to the total; the smallest and largest sizes occur once each.
  const double lo = static_cast<double>(std::max<std::uint64_t>(o_.minSize, 1));
  const double ratio = static_cast<double>(o_.maxSize) / lo;
  std::vector<double> u(sizes.size());
  for (double& x : u) x = rng_.Unit();
  // Pinning u to 0 and 1 yields one size of lo and one of lo·ratio, which is maxSize.
  if (u.size() >= 2) {
    u[0] = 0;
    u[1] = 1;
  }
  auto total = [&](double g) {
    double sum = 0;
    for (double x : u) sum += lo * std::pow(ratio, std::pow(x, g));
    return sum;
  };
  // A larger g lowers every u^g below 1 and so every size, making total fall as g grows. The
  // search halves [a, b] on a log scale and raises a while the total is too large. Example with lo
  // 1, ratio 65536, u 0.5: g 1 gives 256 bytes, g 2 gives 16.
  double a = 0.01, b = 200;
  for (int i = 0; i < 100; ++i) {
    const double mid = std::sqrt(a * b);
    (total(mid) > static_cast<double>(o_.totalBytes) ? a : b) = mid;
  }
  // Sizes use the final lower bound a, and each is truncated by the cast to an integer.
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    sizes[i] = static_cast<std::uint64_t>(lo * std::pow(ratio, std::pow(u[i], a)));
  }
}

Tree Maker::Make() {
  if (o_.forHs) {
    HsFolders();
  } else {
    ImageFolders();
  }
  // Folder paths are taken: no file may get the same path.
  for (const std::string& folder : fileFolders_) {
    // Ancestors count too, since for .hs trees the folders of fileFolders_ are not in tree_. The
    // next loop covers tree_ folders that take no files, such as empty folders and deep-chain
    // levels.
    for (std::string at = folder; !at.empty(); at = ParentOf(at)) names_.insert(at);
  }
  for (const std::string& folder : tree_.folders) names_.insert(folder);
  std::vector<std::uint64_t> sizes(o_.files);
  // A nonzero totalBytes switches to sizes fitted to that total; otherwise each size is drawn on
  // its own by Size.
  if (o_.totalBytes > 0) {
    SizesForTotal(sizes);
  } else {
    for (std::uint64_t& s : sizes) s = Size();
  }
  for (std::uint64_t size : sizes) {
    const std::string folder = rng_.Pick(fileFolders_);
    // Files of .hs trees, and files below the "c" top folder, may get long names of up to 100
    // UTF-16 units.
    const bool longNames = o_.forHs || TopOf(folder) == "c";
    const std::string name = UniqueIn(folder, FileName(longNames));
    tree_.AddFile(folder + "/" + name, Content(size));
  }
  if (o_.forHs) {
    // Each piece is named from two tags plus ".seem", and a name drawn twice is skipped, so fewer
    // pieces than drawn may appear. About one in five is empty; the rest are log-uniform from 1 to
    // 5000 bytes.
    for (std::int64_t k = rng_.Between(0, 3); k > 0; --k) {
      static const std::vector<std::string> kTags = {"0012", "0001", "ABCD",
                                                     "a.b.", "x_y ", "99zz"};
      const std::string name = rng_.Pick(kTags) + "_" + rng_.Pick(kTags) + ".seem";
      if (!names_.insert("SEEMS/" + name).second) continue;
      tree_.AddFile("SEEMS/" + name, Content(rng_.Chance(0.2) ? 0 : rng_.LogUniform(1, 5000)));
    }
  } else if (o_.seemRecords) {
    // Record numbers come mostly from below 40, sometimes from below 65535, and a repeated number
    // is skipped. A record is either one SB<n>.dat file or units SB<n>_0.dat onward, up to four.
    // Every size is a multiple of 128.
    std::set<std::uint64_t> used;
    for (std::int64_t k = rng_.Between(0, 3); k > 0; --k) {
      const std::uint64_t n = rng_.Chance(0.2) ? rng_.Below(65535) : rng_.Below(40);
      if (!used.insert(n).second) continue;
      if (rng_.Chance(0.6)) {
        const std::uint64_t size = rng_.Chance(0.15) ? 0 : 128 * rng_.LogUniform(1, 200);
        tree_.AddFile("SEEMFILES/SB" + std::to_string(n) + ".dat", Content(size));
      } else {
        for (std::int64_t unit = 0, count = rng_.Between(1, 4); unit < count; ++unit) {
          tree_.AddFile("SEEMFILES/SB" + std::to_string(n) + "_" + std::to_string(unit) + ".dat",
                        Content(128 * rng_.Between(0, 20)));
        }
      }
    }
  }
  return tree_;
}

}  // namespace
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// A fresh Maker per call, so calls share no state.
Tree RandomTree(const RandomTreeOptions& options) {
  return Maker(options).Make();
}

}  // namespace veskar::mkimage
