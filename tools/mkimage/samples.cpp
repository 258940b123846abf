/*
 * Builds the fixed sample tree and the adversarial images, each paired with the tree its
 * extraction should yield. Most builders place units through a UnitPlacer into an FdiImageBuilder
 * and record each expected file or folder in out.expected as they go. LayOut then turns the blocks
 * into partition /a/ bytes, while FullCBlocks instead concatenates partition /c/ blocks.
 * BuildAdversarial picks the builder by kind name, passes count and seed on, and throws
 * MkimageError for an unknown name.
 */
#include "samples.h"

#include "a_layout.h"
#include "c_writer.h"
#include "fdi_writer.h"
#include "folders/folder_attribute.h"

namespace veskar::mkimage {
namespace {

// The string's bytes as they are, without a terminator.
Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// Drawn from a fresh Rng seeded with seed, apart from any other generator.
Bytes Pattern(std::size_t size, std::uint64_t seed) {
  Rng rng(seed);
  return rng.RandomBytes(size);
}

// Zero-pads n to digits places after prefix, so Numbered("n", 42) gives "n00042". A longer number
// is kept whole: 123456 gives "n123456".
std::string Numbered(const char* prefix, std::size_t n, int digits = 5) {
  std::string number = std::to_string(n);
  if (number.size() < static_cast<std::size_t>(digits))
    number.insert(0, static_cast<std::size_t>(digits) - number.size(), '0');
  return prefix + number;
}

// The partition /a/ bytes of a builder's blocks, in logical order.
Bytes LayOut(FdiImageBuilder& builder) {
  // Default options, no noise and a fixed seed keep the layout apart from the sample's own seed.
  ImageOptions options;
  Rng rng(1);
  return LayOutA(builder.blocks(), options, ALayoutNoise{}, rng);
}

Adversarial HeaderNames(std::size_t count) {
  // A count of 0, or anything above 65535, becomes 65535.
  count = count == 0 ? 65535 : std::min<std::size_t>(count, 65535);
  Adversarial out;
  FdiImageBuilder builder;
  UnitPlacer placer(builder, 0x40000, 0);
  for (std::size_t k = 0; k < count; ++k) {
    testing::FileHeaderFields fields;
    const std::string name = Numbered("n", k);
    fields.name = *Utf16Of(name);
    fields.stamp = 1;
    // All headers share object 1, and each expects an empty file under "Phone".
    placer.Header(1, fields);
    out.expected.AddFile("Phone/" + name, {});
  }
  out.description =
      "one object of " + std::to_string(count) + " file headers, every one with another name";
  out.image = LayOut(builder);
  return out;
}

// The header of a sound file of `object` in the phone folder, and the file
// in the tree its extraction yields.
void PhoneFile(UnitPlacer& placer, std::uint16_t object, const std::string& name,
               const Bytes& content, Adversarial& out) {
  testing::FileHeaderFields fields;
  fields.name = *Utf16Of(name);
  fields.stamp = 5;
  // Both sizes are the content length, cast to 32 bits.
  fields.fileSize = fields.storedSize = static_cast<std::int32_t>(content.size());
  placer.Header(object, fields);
  out.expected.AddFile("Phone/" + name, content);
}

Adversarial BigMapTable(std::size_t count, std::uint64_t seed) {
  FdiImageBuilder builder;
  UnitPlacer placer(builder, 0x40000, 0);
  // Entries fill the largest unit a block holds; the last one, cut by the
  // unit's end, reads as the end of the table.
  const std::size_t most = placer.MaxUnitBytes() / 12;
  // A count of 0 takes the largest table that fits; a larger request is cut to it.
  count = count == 0 ? most : std::min(count, most);
  Rng rng(seed);
  constexpr std::uint16_t kObject = 1;
  std::vector<UnitRef> maps;
  Bytes content;
  // Each entry gets its own 128-byte data block and a map naming it. The expected file is the
  // blocks in entry order, count·128 bytes in all.
  for (std::size_t e = 0; e < count; ++e) {
    const Bytes data = rng.RandomBytes(128);
    content.insert(content.end(), data.begin(), data.end());
    const UnitRef block =
        placer.DataBlock(View::File, kObject, static_cast<std::uint16_t>(e), data);
    maps.push_back(placer.Map(View::File, kObject, {block}));
  }
  std::vector<testing::EntryFields> entries;
  for (const UnitRef& map : maps) entries.push_back(builder.EntryFor(View::File, kObject, map));
  // The table is added after a block change, apart from the blocks that hold the data and maps.
  placer.NextBlock();
  placer.Add(View::File, kObject, 0, testing::kTypeMapTable, testing::TableData(entries, false));
  Adversarial out;
  PhoneFile(placer, kObject, "big table.bin", content, out);
  out.description = "one map table of " + std::to_string(count) + " entries, each naming a map";
  out.image = LayOut(builder);
  return out;
}

// A sound file whose run also holds an older map table with `count` entries,
// each naming the first of `count` maps that share 256 KiB of data (the
// header slots of their own block, read as entries). Every entry makes a data
// list for that map; none of them can be used.
Adversarial SharedMap(std::size_t count, std::uint64_t seed) {
  // Each map takes a 12-byte slot and a 12-byte table entry in one block of
  // 0x40000 bytes.
  count = count == 0 ? 10000 : std::min<std::size_t>(count, 10000);
  FdiImageBuilder builder;
  UnitPlacer placer(builder, 0x40000, 0);
  constexpr std::uint16_t kObject = 1;
  const Bytes content = Pattern(3000, seed);
  const UnitRef block = placer.DataBlock(View::File, kObject, 0, content);
  const UnitRef map = placer.Map(View::File, kObject, {block});
  placer.NextBlock();
  // shared is the block whose header slots the raw headers fill, and which every entry of the
  // older table names.
  const std::uint16_t shared = placer.CurrentBlock();
  // Data from 112 bytes into the block, over its header slots: no slot holds
  // the end entry FFFF.
  constexpr std::uint16_t kSharedSize128 = 0x800;
  // 0x800 units of 128 bytes make 262,144 bytes (256 KiB); the position (0x40000 − 128) / 128 is
  // 2047.
  constexpr std::uint16_t kSharedPosition128 = (0x40000 - 128) / 128;
  for (std::size_t k = 0; k < count; ++k) {
    builder.blocks().back().AddRawHeader(kObject, 0, kSharedSize128, kSharedPosition128,
                                         testing::kTypeMap);
  }
  // Every entry is the same pair, so all count entries point at one place.
  std::vector<testing::EntryFields> entries(count, testing::EntryFields{shared, 1});
  placer.Add(View::File, kObject, 0, testing::kTypeMapTable, testing::TableData(entries));
  // The table naming the real map goes in a later block. The expected file is the 3000 pattern
  // bytes behind that map.
  placer.NextBlock();
  placer.MapTable(View::File, kObject, {map});
  Adversarial out;
  PhoneFile(placer, kObject, "shared map.bin", content, out);
  out.description = "a map table of " + std::to_string(count) +
                    " entries naming one of as many maps that share 256 KiB of data";
  out.image = LayOut(builder);
  return out;
}

// `count` header slots whose data lie before the image's start, where every
// byte reads as 0xFF: one record with a name of 131,072 characters U+FFFF and
// every attribute bit, a folder that holds nothing.
Adversarial SharedNames(std::size_t count) {
  // A count of 0 takes 21000 headers; larger requests are cut to it.
  count = count == 0 ? 21000 : std::min<std::size_t>(count, 21000);
  FdiImageBuilder builder;
  for (std::size_t k = 0; k < count; ++k) {
    builder.blocks().back().AddRawHeader(1, 0, 0x800, 0xFFFF, testing::kTypeHeader);
  }
  // Nothing is added to out.expected, so extraction must yield an empty tree.
  Adversarial out;
  out.description = std::to_string(count) + " headers sharing a name of 131,072 characters";
  out.image = LayOut(builder);
  return out;
}

Adversarial ManyFolders(std::size_t count, std::uint64_t seed) {
  // A count of 0 takes 30000 folders; requests are capped at 60000.
  count = count == 0 ? 30000 : std::min<std::size_t>(count, 60000);
  FdiImageBuilder builder;
  UnitPlacer placer(builder, 0x40000, 0);
  Rng rng(seed);
  Adversarial out;
  std::vector<std::string> paths;  // declared folders, by registration
  // Objects are numbered from 1 in creation order, one per folder header and then one per file.
  std::uint16_t object = 1;
  for (std::size_t k = 0; k < count; ++k) {
    testing::FileHeaderFields fields;
    const std::string name = Numbered("d", k);
    fields.name = *Utf16Of(name);
    fields.attr = folders::kFolderAttribute;
    std::string parent;
    // The first folder, and about one in twenty later ones, go straight below "a", which is
    // referred to as folder 1.
    if (paths.empty() || rng.Chance(0.05)) {
      fields.folder = 1;  // "a"
      parent = "a";
    } else {
      // Mostly below a recent folder, for depth; now and then below any.
      const std::size_t back = rng.Chance(0.7) ? rng.Below(std::min<std::size_t>(paths.size(), 50))
                                               : rng.Below(paths.size());
      const std::size_t index = paths.size() - 1 - back;
      // Declared folder i is referred to as 0xFFFE − i, so the first is 0xFFFE and the sixth
      // 0xFFF9.
      fields.folder = static_cast<std::uint16_t>(0xFFFE - index);
      parent = paths[index];
    }
    // Once a parent path passes 3000 characters, the folder starts again below "a", which bounds
    // path length while chains stay deep.
    if (parent.size() > 3000) {
      fields.folder = 1;
      parent = "a";
    }
    paths.push_back(parent + "/" + name);
    out.expected.AddFolder(paths.back());
    placer.Header(object++, fields);
  }
  // A tenth as many files go into random declared folders, named "f00000" onward. Each holds 1 to
  // 300 random bytes in a single data unit.
  for (std::size_t k = 0; k < count / 10; ++k) {
    const std::size_t index = rng.Below(paths.size());
    const Bytes data = rng.RandomBytes(rng.Between(1, 300));
    placer.SingleData(View::File, object, data);
    testing::FileHeaderFields fields;
    fields.name = *Utf16Of(Numbered("f", k));
    fields.stamp = 1;
    fields.fileSize = fields.storedSize = static_cast<std::int32_t>(data.size());
    fields.folder = static_cast<std::uint16_t>(0xFFFE - index);
    placer.Header(object++, fields);
    out.expected.AddFile(paths[index] + "/" + Numbered("f", k), data);
  }
  out.description = std::to_string(count) + " folder entries and " + std::to_string(count / 10) +
                    " files in them";
  out.image = LayOut(builder);
  return out;
}

Adversarial Versions(std::size_t count, std::uint64_t seed, bool mapped) {
  // A mapped version takes four units (data block, map, table, header) and a single-unit one takes
  // two. So up to 16383 mapped versions fit, against 32767 single-unit ones.
  const std::size_t most = mapped ? 65535 / 4 : 65535 / 2;
  count = count == 0 ? most : std::min(count, most);
  FdiImageBuilder builder;
  UnitPlacer placer(builder, 0x40000, 0);
  Rng rng(seed);
  constexpr std::uint16_t kObject = 3;
  Bytes content;
  // The first version has no earlier block or map to mark stale.
  UnitRef lastBlock = kNoUnit;
  UnitRef lastMap = kNoUnit;
  for (std::size_t k = 0; k < count; ++k) {
    // content keeps only the last version, which is the one extraction should yield.
    content = rng.RandomBytes(rng.Between(1, mapped ? 128 : 1500));
    if (mapped) {
      const UnitRef block = placer.DataBlock(View::File, kObject, 0, content);
      const UnitRef map = placer.Map(View::File, kObject, {block}, {lastBlock});
      placer.MapTable(View::File, kObject, {map}, {lastMap});
      lastBlock = block;
      lastMap = map;
    } else {
      placer.SingleData(View::File, kObject, content);
    }
    testing::FileHeaderFields fields;
    fields.name = u"one name.dat";
    // Stamps rise from 1, so the last header is the newest version of the name in object 3.
    fields.stamp = static_cast<std::int32_t>(k + 1);
    fields.fileSize = fields.storedSize = static_cast<std::int32_t>(content.size());
    placer.Header(kObject, fields);
  }
  Adversarial out;
  out.expected.AddFile("Phone/one name.dat", content);
  out.description = std::to_string(count) + (mapped ? " mapped" : " single-unit") +
                    " versions of one name in one object" +
                    (mapped ? ", each marking the one before stale" : "");
  out.image = LayOut(builder);
  return out;
}

Adversarial FullCBlocks(std::size_t blocks) {
  // A count of 0 takes 512 blocks; there is no upper cap.
  blocks = blocks == 0 ? 512 : blocks;
  // Each file holds chunk 0, its name entry, followed by chunks 1 to 9181 of one byte each.
  constexpr std::uint16_t kMostChunk = 9181;
  Adversarial out;
  std::vector<testing::CBlock> all(1);
  std::uint16_t file = 0;
  std::uint16_t chunk = 0;
  Bytes content;
  // Appends to the last block. When AddChunk throws std::length_error the block is full, and a new
  // block is opened until blocks exist; after that, false ends the loop.
  auto add = [&](std::uint16_t fileNo, std::uint16_t chunkNo, const Bytes& data) {
    try {
      all.back().AddChunk(fileNo, chunkNo, data);
      return true;
    } catch (const std::length_error&) {
      if (all.size() == blocks) return false;
      all.emplace_back();
      all.back().AddChunk(fileNo, chunkNo, data);
      return true;
    }
  };
  auto finish = [&] {
    out.expected.AddFile("Phone/" + Numbered("c", file, 4) + ".bin", content);
    content.clear();
  };
  for (;;) {
    if (chunk == 0) {
      if (!add(file, 0, testing::CEntryBytes(0, *Utf16Of(Numbered("c", file, 4) + ".bin")))) break;
      chunk = 1;
      continue;
    }
    // The byte is chunk·7 + file cut to 8 bits, so chunk 3 of file 2 gives 23.
    const Bytes byte = {static_cast<std::uint8_t>(chunk * 7 + file)};
    if (!add(file, chunk, byte)) break;
    content.push_back(byte[0]);
    if (chunk == kMostChunk) {
      finish();
      ++file;
      chunk = 0;
    } else {
      ++chunk;
    }
  }
  // A file cut off by the last full block is still expected, with the bytes that fit. A file whose
  // name chunk did not fit is not expected.
  if (chunk != 0) finish();
  std::size_t chunks = 0;
  // Each file counts its data chunks plus its name chunk.
  for (const auto& [path, data] : out.expected.files) chunks += data.size() + 1;
  out.description = "partition /c/ of " + std::to_string(all.size()) + " blocks full of " +
                    std::to_string(chunks) + " chunk records";
  std::vector<const Bytes*> parts;
  for (const testing::CBlock& block : all) parts.push_back(&block.bytes());
  // The image is the raw block bytes in order, with no LayOut pass.
  out.image = Concat(parts);
  return out;
}

}  // namespace

// Names include non-ASCII characters and a space. Sizes include an empty file and one of 200 KiB
// plus 77 bytes, and each Pattern call has its own seed.
Tree SampleTree() {
  Tree tree;
  tree.AddFile("c/mobile/picture/hello.txt", Text("Hello from partition /c/.\n"));
  tree.AddFile("c/mobile/audio/ringtone.amr", Pattern(3000, 1));
  tree.AddFile("c/mobile/notes/Einkäufe.txt", Text("Milch\nBrot\nKäse\n"));
  tree.AddFile("Phone/readme.txt", Text("Files of the phone folder itself.\n"));
  tree.AddFile("a/mobile/audio/song.mp3", Pattern(200 * 1024 + 77, 2));
  tree.AddFile("a/mobile/music/Albums/Track 01.mp3", Pattern(40000, 3));
  tree.AddFile("a/mobile/notes/empty.txt", {});
  tree.AddFile("a/mobile/picture/Фото.jpg", Pattern(5000, 4));
  tree.AddFile("SEEMFILES/SB1.dat", Pattern(512, 5));
  tree.AddFile("SEEMFILES/SB7_0.dat", Pattern(128, 6));
  tree.AddFile("SEEMFILES/SB7_1.dat", Pattern(256, 7));
  return tree;
}

// The same names, in the same order, as the dispatch in BuildAdversarial.
std::vector<std::string> AdversarialKinds() {
  return {"header-names", "map-table", "shared-map",      "shared-names",
          "folders",      "versions",  "mapped-versions", "c-chunks"};
}

Adversarial BuildAdversarial(const std::string& kind, std::size_t count, std::uint64_t seed) {
  if (kind == "header-names") return HeaderNames(count);
  if (kind == "map-table") return BigMapTable(count, seed);
  if (kind == "shared-map") return SharedMap(count, seed);
  if (kind == "shared-names") return SharedNames(count);
  if (kind == "folders") return ManyFolders(count, seed);
  if (kind == "versions") return Versions(count, seed, false);
  if (kind == "mapped-versions") return Versions(count, seed, true);
  if (kind == "c-chunks") return FullCBlocks(count);
  throw MkimageError("no such adversarial image: " + kind);
}

}  // namespace veskar::mkimage
