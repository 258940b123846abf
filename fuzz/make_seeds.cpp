// Writes the seed corpora of the fuzz targets from the test image writers:
// small valid images, dumps and records of every feature, plus a few hostile
// names. Usage: make_seeds CORPUS_ROOT (writes CORPUS_ROOT/<target>/seed-*).
// make_seeds --expand INPUT IMAGE writes the image that an input of the job
// targets stands for, to replay it with the command line.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "c_writer.h"
#include "fdi_objects.h"
#include "fdi_writer.h"
#include "fuzz_support.h"
#include "hs_writer.h"
#include "random_image.h"

using namespace veskar;
using namespace veskar::testing;

namespace {

std::string root;

void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
  const std::string folder = root + "/" + target;
  std::filesystem::create_directories(folder);
  WriteFileBytes(folder + "/seed-" + name, bytes);
}

Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

Bytes Pattern(std::size_t size, std::uint8_t start = 0) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(start + i * 7);
  return bytes;
}

// ---- Partition /c/ ----

CImage SmallC() {
  CImage c;
  c.AddFile(1, CEntryBytes(3, u"a.txt"), Text("abcdef"));
  c.AddFile(2, CEntryBytes(0xFFFE, u"later.bin"), Pattern(300));
  c.AddFile(3, CEntryBytes(0, u"notes", true), {});
  c.AddFile(4, CEntryBytes(5, u"big.dat"), Pattern(600), 256);
  c.Block(0).AddChunk(7, 1, Text("no entry"));
  // An erased block between, and a later copy of a chunk in the third block.
  c.AddBlock(kCMarkErased);
  c.Block(2).AddChunk(4, 2, Text("replaced")).AddChunk(4, 5, Text("after a gap"));
  return c;
}

CImage HostileC() {
  CImage c;
  c.AddFile(1, CEntryBytes(0, u".."), Text("up"));
  c.AddFile(2, CEntryBytes(0, u"..\\..\\x"), Text("up2"));
  c.AddFile(3, CEntryBytes(0, u"a/b"), Text("slash"));
  c.AddFile(4, CEntryBytes(0, u"..", true), {});
  c.AddFile(5, CEntryBytes(0xFFFE, u"in"), Text("in"));
  c.AddFile(6, CEntryBytes(0, std::u16string(300, u'n')), Text("long"));
  c.AddFile(7, CEntryBytes(0, u"\xD800x"), Text("surrogate"));
  c.AddFile(8, CEntryBytes(0, u""), Text("empty name"));
  c.Block(0).AddRecord({16, 0x1FFF8, 9, 1});
  return c;
}

// ---- Partition /a/ ----

FileHeaderFields HeaderOf(const std::u16string& name, std::int32_t stamp = 1,
                          std::uint16_t folder = 3) {
  FileHeaderFields fields;
  fields.name = name;
  fields.stamp = stamp;
  fields.folder = folder;
  return fields;
}

FdiImageBuilder RichA(std::int32_t blockSize) {
  FdiImageBuilder a(blockSize);
  a.SingleFile(10, HeaderOf(u"single.txt"), Text("single data"));
  const auto v1 = a.MappedFile(11, HeaderOf(u"mapped.bin", 1), Pattern(500));
  a.NextBlock();
  a.MappedFile(11, HeaderOf(u"mapped.bin", 2), Pattern(600, 3), &v1);
  a.FolderEntry(12, u"Mine", 0);
  a.SingleFile(13, HeaderOf(u"inside.txt", 1, 0xFFFE), Text("in my folder"));
  FileHeaderFields empty = HeaderOf(u"empty.txt");
  a.Header(14, empty);
  FileHeaderFields partial = HeaderOf(u"part.txt");
  partial.fileSize = 500;
  partial.storedSize = 200;
  a.SingleFile(15, partial, Pattern(200));
  a.SingleData(View::Seem, 20, Text("seem single"));
  const auto r1 = a.MappedRecord(21, Pattern(400, 9));
  a.MappedRecord(21, Pattern(450, 11), &r1);
  a.Other(0x2222, Pattern(128));
  return a;
}

FdiImageBuilder HostileA(std::int32_t blockSize) {
  FdiImageBuilder a(blockSize);
  a.SingleFile(10, HeaderOf(u"..", 1, 0), Text("dots"));
  a.SingleFile(11, HeaderOf(u"../../escape", 1, 0), Text("slashes"));
  a.FolderEntry(12, u"..\\..", 0);
  a.SingleFile(13, HeaderOf(u"x", 1, 0xFFFE), Text("x"));
  a.SingleFile(14, HeaderOf(std::u16string(37, u'L'), 1, 7), Text("renaming folder"));
  FileHeaderFields huge = HeaderOf(u"huge");
  huge.fileSize = huge.storedSize = 0x7FFFFFFF;
  a.SingleFile(15, huge, Text("huge"));
  FileHeaderFields negative = HeaderOf(u"negative");
  negative.fileSize = negative.storedSize = -5;
  a.SingleFile(16, negative, Text("neg"));
  return a;
}

Bytes SmallBlockImage(FdiImageBuilder& a) {
  a.blocks()[0].SetSignature(false);
  return a.ImageBytes();
}

void JobSeeds() {
  const auto both = [](const std::string& name, const Bytes& image) {
    Write("job", name, fuzz::CompactImage(image));
    Write("job_verbose", name, fuzz::CompactImage(image));
  };
  both("c-small", SmallC().Build());
  both("c-hostile", HostileC().Build());
  both("empty", {});
  both("c-short-block", Bytes{0xB4, 0xB4});

  FdiImageBuilder small = RichA(fdiold::kSmallBlockSize);
  both("c-and-a-small-blocks", SmallC().Build(SmallBlockImage(small)));
  FdiImageBuilder large = RichA(fdiold::kLargeBlockSize);
  both("a-large-blocks", large.ImageBytes());
  FdiImageBuilder hostile = HostileA(fdiold::kSmallBlockSize);
  both("a-hostile", SmallBlockImage(hostile));

  // Tail marker, a spare block (logical number FFFF) and a gap in the numbering.
  FdiImageBuilder odd(fdiold::kLargeBlockSize);
  odd.SingleFile(10, HeaderOf(u"tail.txt"), Text("tail"));
  odd.NextBlock();
  odd.NextBlock();
  odd.blocks()[0].SetTailMarker();
  odd.blocks()[1].SetLogical(0xFFFF);
  odd.blocks()[2].SetLogical(3);
  both("a-tail-spare-gap", odd.ImageBytes());
}

// ---- ".hs" dumps ----

void HsSeeds() {
  HsDump files;
  files.FileName("/a/mobile/picture/x.jpg")
      .FileData(Pattern(40))
      .FileData(Text("more"))
      .FileClose();
  files.FileName("plain.txt").FileData(Text("plain")).FileClose();
  files.FileName("//b/y").FileData(Text("y"));
  Write("hs", "files", files.bytes());

  HsDump seems(HsStyle{true, "\r\n"});
  seems.Seem("0001", "0002", 0, Pattern(30));
  seems.Seem("0001", "0002", 100, Pattern(20));
  seems.Seem("0003", "0004", 10, Text("x"));
  seems.FileName("a.bin").Seem("0005", "0006", 0, Text("while open")).FileData(Text("data"));
  Write("hs", "seems-lower-case", seems.bytes());

  HsDump hostile;
  hostile.FileName("../../up").FileData(Text("up")).FileClose();
  hostile.FileName("a\\..\\..\\b").FileData(Text("b")).FileClose();
  hostile.Seem("../.", "a/bc", 0, Text("tag"));
  hostile.Raw(74, 7, "0000000000000000");
  hostile.Raw(74, 0xFFFF, "");
  hostile.Text("junk\r\nA").FileData(Text("no file"));
  hostile.FileName("cut.txt").FileData(Pattern(500)).CutLast(30);
  Write("hs", "hostile", hostile.bytes());
  Write("hs", "empty", {});
}

// ---- The unit-level target ----

// The layout of fdi_units_fuzzer: flag byte, then per block the start of
// the block and the end of its data area, as many bytes of each as the
// fullest block needs.
Bytes UnitsInput(const std::vector<FdiBlock>& blocks, std::uint8_t flags) {
  constexpr std::size_t kBlock = fdiold::kSmallBlockSize;
  const std::size_t count = std::min<std::size_t>(blocks.size(), 4);
  std::size_t half = 0;
  for (std::size_t b = 0; b < count; ++b) {
    const Bytes& bytes = blocks[b].bytes();
    const std::size_t head = (blocks[b].slotCount() + 1) * 12;
    const std::size_t dataEnd = kBlock - 16;
    // The lowest data byte; 0xFF runs inside the data are taken along.
    std::size_t first = dataEnd;
    for (std::size_t i = dataEnd; i > head; --i) {
      if (bytes[i - 1] != 0xFF) first = i - 1;
    }
    half = std::max({half, head, dataEnd - first});
  }
  Bytes input{static_cast<std::uint8_t>(flags | ((count - 1) << 4))};
  for (std::size_t b = 0; b < count; ++b) {
    const Bytes& bytes = blocks[b].bytes();
    input.insert(input.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(half));
    const std::size_t dataEnd = kBlock - 16;
    input.insert(input.end(), bytes.begin() + static_cast<std::ptrdiff_t>(dataEnd - half),
                 bytes.begin() + static_cast<std::ptrdiff_t>(dataEnd));
  }
  return input;
}

void UnitSeeds() {
  FdiImageBuilder a(fdiold::kSmallBlockSize);
  a.SingleFile(10, HeaderOf(u"s.txt"), Text("single"));
  const auto v1 = a.MappedFile(11, HeaderOf(u"m.bin", 1), Pattern(200), nullptr, 128);
  a.NextBlock();
  a.MappedFile(11, HeaderOf(u"m.bin", 2), Pattern(250, 1), &v1, 128);
  a.FolderEntry(12, u"F", 0);
  a.SingleFile(13, HeaderOf(u"in.txt", 1, 0xFFFE), Text("in"));
  a.SingleData(View::Seem, 20, Text("seem"));
  const auto r1 = a.MappedRecord(21, Pattern(200, 5), nullptr, 128);
  a.MappedRecord(21, Pattern(200, 6), &r1, 128);
  Write("fdi_units", "objects", UnitsInput(a.blocks(), 0));
  Write("fdi_units", "objects-verbose-1252", UnitsInput(a.blocks(), 2 | 4 | 8));

  FdiImageBuilder renaming(fdiold::kSmallBlockSize);
  renaming.SingleFile(30, HeaderOf(u"old", 1, 7), Text("v1"));
  renaming.SingleFile(30, HeaderOf(u"new", 2, 7), Text("v2"));
  FileHeaderFields partial = HeaderOf(u"new", 3, 7);
  partial.fileSize = 9;
  partial.storedSize = 2;
  renaming.SingleFile(30, partial, Text("v3"));
  Write("fdi_units", "renaming-folder", UnitsInput(renaming.blocks(), 0));
}

// ---- Header records ----

void HeaderSeeds() {
  const auto record = [](const std::string& name, std::uint8_t flags, const Bytes& bytes) {
    Bytes input{flags};
    input.insert(input.end(), bytes.begin(), bytes.end());
    Write("header", name, input);
  };
  record("complete", 0, FileHeaderRecord(HeaderOf(u"photo.jpg")));
  record("folder", 2, FileHeaderRecord(HeaderOf(u"My Folder.x")));
  FileHeaderFields partial = HeaderOf(u"p\u00e9.txt");
  partial.fileSize = 300;
  partial.storedSize = 100;
  record("partial-1252", 1, FileHeaderRecord(partial));
  record("dots", 2, FileHeaderRecord(HeaderOf(u"..")));
  record("long-name", 0, FileHeaderRecord(HeaderOf(std::u16string(200, u'z'))));
  record("surrogates", 0, FileHeaderRecord(HeaderOf(u"\xD83D\xDE00\xDC00")));
  record("c-entry", 0, CEntryBytes(3, u"a\\b:c.txt"));
  record("c-folder", 3, CEntryBytes(0, u"..\\up", true));
  record("short", 0, Bytes{0, 1, 2});
}

// ---- Regression inputs ----

// A map table whose data hold no end entry (here: no data at all, size 0).
// Its reader once went on past the data for ever, taking the bytes beyond
// them as 0 instead of 0xFF.
FdiImageBuilder TableWithoutEnd(std::int32_t blockSize) {
  FdiImageBuilder a(blockSize);
  const UnitRef block = a.DataBlock(View::File, 10, 0, Text("data"));
  a.Map(View::File, 10, {block});
  a.blocks().back().AddRawHeader(10, 0, 0, 0, kTypeMapTable);
  a.Header(10, HeaderOf(u"t.bin"));
  a.MappedRecord(11, Text("record"));
  a.blocks().back().AddRawHeader(11, 0, 0, 0, kSeemMapTable);
  return a;
}

void RegressionSeeds() {
  FdiImageBuilder job = TableWithoutEnd(fdiold::kSmallBlockSize);
  const Bytes image = fuzz::CompactImage(SmallBlockImage(job));
  Write("job", "regress-table-without-end", image);
  Write("job_verbose", "regress-table-without-end", image);
  FdiImageBuilder units = TableWithoutEnd(fdiold::kSmallBlockSize);
  Write("fdi_units", "regress-table-without-end", UnitsInput(units.blocks(), 4));
}

// Random bytes of 256 to 384 KiB with the small-block signature, each of
// which once wrote gigabytes of raw dumps and stood for tens of thousands of
// units. Whole, they are replayed after every fuzz run; while fuzzing,
// libFuzzer cuts them at its -max_len.
void RandomImageSeeds() {
  const std::pair<std::size_t, std::uint32_t> images[] = {{0x40000, 1}, {0x50000, 2}, {0x60000, 3}};
  for (const auto& [size, seed] : images) {
    const Bytes image = RandomImage(size, seed);
    const Bytes input = fuzz::CompactImage(image);
    // Noise could hold the fill mark by chance; then the input would stand
    // for another image.
    if (fuzz::ExpandImage(input) != image) {
      std::fprintf(stderr, "make_seeds: random image %u does not survive its encoding\n", seed);
      std::exit(1);
    }
    const std::string name = "random-" + std::to_string(size >> 10) + "k-" + std::to_string(seed);
    Write("job", name, input);
    Write("job_verbose", name, input);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--expand") {
    WriteFileBytes(argv[3], fuzz::ExpandImage(ReadFileBytes(argv[2])));
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds CORPUS_ROOT | --expand INPUT IMAGE\n");
    return 2;
  }
  root = argv[1];
  JobSeeds();
  HsSeeds();
  UnitSeeds();
  HeaderSeeds();
  RandomImageSeeds();
  RegressionSeeds();
  return 0;
}
