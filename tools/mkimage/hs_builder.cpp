#include "hs_builder.h"

#include <algorithm>
#include <set>

#include "hs_writer.h"

namespace veskar::mkimage {
namespace {

// A record's payload: the length field counts 8 field bytes, and a body
// must fit the converter's 2048 characters (a length of 1021 at most).
constexpr std::size_t kMaxPayload = 1021 - 8;

std::string Junk(Rng& rng) {
  static const std::vector<std::string> kJunk = {"\r\n", "\n", "\r\n\r\n", " \r\n", "\t", "zz\n"};
  return rng.Pick(kJunk);
}

// A file name as a dump may spell it: any "/" may be doubled or lead, and
// "." parts may stand between the others; a file of the folder "a" may
// leave the folder out.
std::string SpellName(const std::string& path, Rng& rng, int noise) {
  if (noise == 0) return path;
  if (ParentOf(path) == "a" && rng.Chance(0.3)) return LastPart(path);
  std::string out;
  if (rng.Chance(0.2)) out += "/";
  for (char c : path) {
    out += c;
    if (c == '/' && rng.Chance(0.1)) out += rng.Chance(0.5) ? "/" : "./";
  }
  return out;
}

}  // namespace

bool IsSeemPieceFile(const std::string& path) {
  if (ParentOf(path) != "SEEMS") return false;
  const std::string name = LastPart(path);
  if (name.size() != 14 || name[4] != '_' || name.substr(9) != ".seem") return false;
  for (const std::string& tag : {name.substr(0, 4), name.substr(5, 4)}) {
    if (tag.find_first_of("\\/:") != std::string::npos || tag.find("..") != std::string::npos)
      return false;
  }
  return true;
}

std::string BuildHsDump(const Tree& tree, const HsOptions& options) {
  Rng rng(options.seed ^ 0x68736475ull);
  const int noise = options.noise;
  std::set<std::string> holding;
  for (const auto& [path, data] : tree.files) {
    if (ParentOf(path).empty()) throw MkimageError("a file at the top of the tree: " + path);
    if (path.find('\\') != std::string::npos)
      throw MkimageError("a name with a backslash: " + path);
    if (path.size() > kMaxPayload) throw MkimageError("a path too long for a record: " + path);
    for (std::string at = ParentOf(path); !at.empty(); at = ParentOf(at)) holding.insert(at);
  }
  for (const std::string& folder : tree.folders) {
    if (holding.count(folder) == 0) {
      throw MkimageError("a dump cannot hold an empty folder: " + folder);
    }
  }

  testing::HsStyle style;
  style.lowerCase = noise > 0 && rng.Chance(0.5);
  testing::HsDump dump(style);
  // SEEM pieces, written in order per file but between any other records.
  struct Piece {
    std::string first, second;
    std::uint16_t offset;
    Bytes payload;
  };
  std::vector<std::vector<Piece>> seemFiles;
  std::vector<const std::pair<const std::string, Bytes>*> files;
  for (const auto& entry : tree.files) {
    const auto& [path, data] = entry;
    if (!IsSeemPieceFile(path)) {
      files.push_back(&entry);
      continue;
    }
    const std::string name = LastPart(path);
    std::vector<Piece> pieces;
    std::size_t at = 0;
    do {
      // The first piece creates the file whatever its offset says; a later
      // one is appended at the end, after zero bytes up to its offset.
      std::size_t start = at;
      std::uint16_t offset = 0;
      if (at == 0) {
        offset = noise > 0 ? static_cast<std::uint16_t>(rng.Below(0x10000)) : 0;
      } else {
        while (start < data.size() && data[start] == 0 && start - at < 4000 && start < 0xFFFF)
          ++start;
        if (start == at || noise == 0 || start > 0xFFFF) start = at;
        offset = static_cast<std::uint16_t>(
            start == at ? rng.Below(std::min<std::size_t>(at, 0xFFFF) + 1) : start);
      }
      const std::size_t size =
          std::min<std::size_t>(data.size() - start, 1 + rng.Below(kMaxPayload));
      Piece piece{name.substr(0, 4), name.substr(5, 4), offset,
                  Bytes(data.begin() + static_cast<std::ptrdiff_t>(start),
                        data.begin() + static_cast<std::ptrdiff_t>(start + size))};
      pieces.push_back(std::move(piece));
      at = start + size;
    } while (at < data.size());
    seemFiles.push_back(std::move(pieces));
  }
  if (noise > 0) rng.Shuffle(files);

  std::vector<std::size_t> nextPiece(seemFiles.size(), 0);
  auto maybeSeem = [&](double chance) {
    if (seemFiles.empty() || !rng.Chance(chance)) return;
    const std::size_t which = rng.Below(seemFiles.size());
    if (nextPiece[which] >= seemFiles[which].size()) return;
    const Piece& p = seemFiles[which][nextPiece[which]++];
    const std::uint32_t type = rng.Chance(0.5)
                                   ? testing::HsDump::kSeemType
                                   : static_cast<std::uint32_t>(rng.Between(75, 0xFFFF));
    dump.Seem(p.first, p.second, p.offset, p.payload, type);
    if (noise > 0 && rng.Chance(0.3)) dump.Text(Junk(rng));
  };
  bool open = false;
  auto ignored = [&] {
    // Records that change nothing: a close while no file is open, data
    // while none is open, a sub-type the converter does not know.
    switch (open ? 2 : rng.Below(3)) {
      case 0:
        dump.FileClose();
        break;
      case 1:
        dump.FileData(rng.RandomBytes(rng.Between(1, 40)));
        break;
      default:
        dump.FileRecord(static_cast<std::uint32_t>(rng.Between(5, 9)), rng.RandomBytes(8));
        break;
    }
  };
  auto writeFile = [&](const std::string& path, const Bytes& data, bool closeIt) {
    dump.FileName(SpellName(path, rng, noise));
    std::size_t at = 0;
    while (at < data.size()) {
      const std::size_t size = std::min<std::size_t>(data.size() - at, 1 + rng.Below(kMaxPayload));
      dump.FileData(Bytes(data.begin() + static_cast<std::ptrdiff_t>(at),
                          data.begin() + static_cast<std::ptrdiff_t>(at + size)));
      at += size;
      if (noise > 0) {
        maybeSeem(0.05);
        if (rng.Chance(0.05)) dump.Text(Junk(rng));
      }
    }
    if (closeIt) dump.FileClose();
    open = !closeIt;
  };

  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& [path, data] = *files[i];
    if (noise > 0) {
      maybeSeem(0.3);
      if (rng.Chance(0.03 * noise)) ignored();
      if (rng.Chance(0.05 * noise)) writeFile(path, rng.RandomBytes(rng.Below(3000)), true);
    }
    // A file-name record closes the file before it, so the close may be
    // left out but for the last file.
    const bool closeIt = noise == 0 || i + 1 == files.size() || rng.Chance(0.8);
    writeFile(path, data, closeIt);
    if (noise > 0 && rng.Chance(0.3)) dump.Text(Junk(rng));
  }
  for (std::size_t which = 0; which < seemFiles.size(); ++which) {
    while (nextPiece[which] < seemFiles[which].size()) {
      const Piece& p = seemFiles[which][nextPiece[which]++];
      dump.Seem(p.first, p.second, p.offset, p.payload);
    }
  }
  return dump.text();
}

}  // namespace veskar::mkimage
