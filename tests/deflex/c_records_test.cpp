// The record table of one block and the decoding of a chunk 0.
#include <gtest/gtest.h>

#include <cctype>

#include "c_writer.h"
#include "deflex/c_entry.h"
#include "deflex/c_extractor.h"
#include "test_bytes.h"

namespace veskar {
namespace {

using deflex::CFileTable;
using testing::Bytes;
using testing::BytesOf;
using testing::CBlock;
using testing::CRecord;
using testing::Cut;

// Hands exactly the first kCBlockSize bytes of the built block to ScanCBlock as a fixed-size span,
// filling a fresh table.
CFileTable Scan(const CBlock& block) {
  CFileTable table;
  deflex::ScanCBlock(
      std::span<const std::uint8_t, deflex::kCBlockSize>(block.bytes().data(), deflex::kCBlockSize),
      table);
  return table;
}

// Reports a missing file and a missing chunk differently, so a failure shows which one was absent.
std::string ChunkText(const CFileTable& table, std::uint16_t fileNo, std::uint16_t chunkNo) {
  const auto* file = table.File(fileNo);
  if (file == nullptr) return "<no file>";
  const auto* chunk = file->Chunk(chunkNo);
  if (chunk == nullptr) return "<empty>";
  const auto bytes = table.Bytes(*chunk);
  return std::string(bytes.begin(), bytes.end());
}

TEST(ScanCBlock, ChunksWithGapsKeepTheHighestNumberSeen) {
  CBlock block;
  block.AddChunk(3, 0, BytesOf("entry"))
      .AddChunk(3, 4, BytesOf("four"))
      .AddChunk(3, 1, BytesOf("one"));
  const CFileTable table = Scan(block);

  ASSERT_NE(table.File(3), nullptr);
  // LastChunk follows the largest number stored, not the last record: it stays 4 after chunk 1
  // arrives, and the never-stored chunks 2 and 3 read as empty.
  EXPECT_EQ(table.File(3)->LastChunk, 4);
  EXPECT_EQ(ChunkText(table, 3, 1), "one");
  EXPECT_EQ(ChunkText(table, 3, 2), "<empty>");
  EXPECT_EQ(ChunkText(table, 3, 3), "<empty>");
  EXPECT_EQ(ChunkText(table, 3, 4), "four");
  // File 2 was never stored, yet the highest number is still 3.
  EXPECT_EQ(table.HighestFileNo(), 3);
  EXPECT_EQ(table.File(2), nullptr);
}

TEST(ScanCBlock, LaterRecordReplacesTheSlotAndSizeZeroEmptiesIt) {
  CBlock block;
  block.AddChunk(1, 1, BytesOf("old")).AddChunk(1, 1, BytesOf("newer"));
  block.AddChunk(1, 2, BytesOf("gone")).AddChunk(1, 2, {});
  const CFileTable table = Scan(block);
  EXPECT_EQ(ChunkText(table, 1, 1), "newer");
  EXPECT_EQ(ChunkText(table, 1, 2), "<empty>");
  // A size-zero record empties its slot but still counts toward LastChunk.
  EXPECT_EQ(table.File(1)->LastChunk, 2);
}

TEST(ScanCBlock, RecordWhoseDataBeginAtTheNextRecordEndsTheTable) {
  // After the first record r is 32; its data (the start of the second
  // record) begin there, so the second record is not one.
  CBlock block;
  // Records are 16 bytes from offset 16, and the fields are size, offset, file number and chunk
  // number. The first chunk's four bytes are the second record's size field, so the size is read
  // as big-endian 32 bits.
  block.AddRecord({4, 32, 5, 1}).AddRecord({4, 0x1000, 6, 1});
  const CFileTable table = Scan(block);
  EXPECT_EQ(ChunkText(table, 5, 1), std::string("\0\0\0\x04", 4));
  EXPECT_EQ(table.File(6), nullptr);

  // Data at 33 lie beyond r = 32, so the second record is read.
  CBlock further;
  // A record of size zero still moves the end-of-table check: its offset 33 lies past 32.
  further.AddRecord({0, 33, 5, 1}).AddRecord({0, 0x1000, 6, 1});
  EXPECT_NE(Scan(further).File(6), nullptr);
}

TEST(ScanCBlock, TableNeverRunsPastTheBlockEnd) {
  // Records in every slot, none of whose data begin inside the block, so
  // only the block's end stops the table; the last slot is still read.
  CBlock block;
  // Number of 16-byte record slots after the block's first 16 bytes.
  const std::size_t count = (deflex::kCBlockSize - 16) / 16;
  for (std::size_t k = 0; k + 1 < count; ++k) block.AddRecord({0, 0xFFFFFFFF, 1, 1});
  // Offset 0x20000 with size zero ends exactly at the block end, so it is kept. The earlier
  // records, at offset 0xFFFFFFFF, are dropped without ending the table.
  block.AddRecord({0, 0x20000, 2, 1});
  const CFileTable table = Scan(block);
  EXPECT_EQ(table.File(1), nullptr);
  ASSERT_NE(table.File(2), nullptr);
  EXPECT_EQ(table.File(2)->LastChunk, 1);
}

struct HostileCase {
  const char* what;
  CRecord record;
  // True when the hostile offset lies past the end of its own record, so the good record after it
  // is still scanned.
  bool nextRecordRead;  // the end-of-table rule with the record's own Offset
};

void PrintTo(const HostileCase& c, std::ostream* os) {
  *os << c.what;
}

class HostileRecord : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileRecord, IsNotStoredAndCountsForNothing) {
  const HostileCase& c = GetParam();
  CBlock block;
  // A valid record: one byte at 0x1FFFF, the last byte of the block, for file 2.
  block.AddRecord(c.record).AddRecord({1, 0x1FFFF, 2, 1});
  const CFileTable table = Scan(block);

  // Only the good record may have reached the table.
  if (c.nextRecordRead) {
    EXPECT_EQ(table.Files().size(), 1u);
    EXPECT_EQ(table.HighestFileNo(), 2);
  } else {
    // Here the hostile offset ends the table, so even the good record is never seen.
    EXPECT_TRUE(table.Files().empty());
    EXPECT_EQ(table.HighestFileNo(), 0);
  }
  EXPECT_EQ(table.File(c.record.fileNo), nullptr);
}

// "sum wraps" must be rejected because 0xFFFFFFF0 plus 0x20 wraps to 0x10, which looks inside the
// block. "offset at the next record" ends the table, since 32 equals the table end after the first
// record.
INSTANTIATE_TEST_SUITE_P(
    Records, HostileRecord,
    ::testing::Values(HostileCase{"file number 9182", {1, 0x100, 9182, 1}, true},
                      HostileCase{"file number 0xFFFF", {1, 0x100, 0xFFFF, 1}, true},
                      HostileCase{"chunk number 9182", {1, 0x100, 7, 9182}, true},
                      HostileCase{"data past the block end", {0x11, 0x1FFF0, 7, 1}, true},
                      HostileCase{"size beyond the block", {0x20001, 0x100, 7, 1}, true},
                      HostileCase{"sum wraps in 32 bits", {0x20, 0xFFFFFFF0, 7, 1}, true},
                      HostileCase{"offset inside the table", {0xFFFFFFFF, 0, 7, 1}, false},
                      HostileCase{"offset at the next record", {0x30000, 32, 7, 1}, false}),
    [](const auto& info) {
      // Parameter names may hold only letters, digits and underscores.
      std::string name = info.param.what;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(ScanCBlock, HighestFileNumberIsTheLastTableRow) {
  CBlock block;
  // 9181 is accepted as both file and chunk number, while 9182 is rejected in the cases above.
  block.AddChunk(9181, 9181, BytesOf("x"));
  const CFileTable table = Scan(block);
  EXPECT_EQ(table.HighestFileNo(), 9181);
  EXPECT_EQ(table.File(9181)->LastChunk, 9181);
}

struct EntryCase {
  const char* what;
  Bytes bytes;
  std::uint16_t folder;
  bool isFolder;
  std::string name;
};

void PrintTo(const EntryCase& c, std::ostream* os) {
  *os << c.what;
}

class ReadCEntryCase : public ::testing::TestWithParam<EntryCase> {};

TEST_P(ReadCEntryCase, Decodes) {
  const EntryCase& c = GetParam();
  const deflex::CEntry entry = deflex::ReadCEntry(c.bytes, platform::CodePage::Utf8);
  EXPECT_EQ(entry.Folder, c.folder);
  EXPECT_EQ(entry.IsFolder, c.isFolder);
  EXPECT_EQ(entry.Name, c.name);
}

// Folder 0x1234 with the folder flag and the name "ab". The cuts below show the layout: the folder
// is big-endian in bytes 10 and 11, the attributes are byte 13, and the UTF-16 name starts at byte
// 14.
const Bytes kFull = testing::CEntryBytes(0x1234, u"ab", true);

INSTANTIATE_TEST_SUITE_P(
    Entries, ReadCEntryCase,
    ::testing::Values(
        EntryCase{"file", testing::CEntryBytes(3, u"a.txt"), 3, false, "a.txt"},
        EntryCase{"folder", kFull, 0x1234, true, "ab"},
        EntryCase{"other attribute bits",
                  [] {
                    Bytes b = testing::CEntryBytes(3, u"x");
                    // 0xEF sets every attribute bit except 0x10, and the entry is still no folder.
                    b[13] = 0xEF;
                    return b;
                  }(),
                  3, false, "x"},
        EntryCase{"name ends at the first zero unit",
                  [] {
                    Bytes b = testing::CEntryBytes(3, u"ab");
                    b.insert(b.end(), {0x00, 0x63, 0x00, 0x00});
                    return b;
                  }(),
                  3, false, "ab"},
        EntryCase{"name without its end unit", Cut(kFull, 18), 0x1234, true, "ab"},
        EntryCase{"lone byte after the name", Cut(kFull, 17), 0x1234, true, "a"},
        EntryCase{"14 bytes", Cut(kFull, 14), 0x1234, true, ""},
        EntryCase{"13 bytes: no attributes", Cut(kFull, 13), 0x1234, false, ""},
        EntryCase{"11 bytes: low folder byte missing", Cut(kFull, 11), 0x1200, false, ""},
        EntryCase{"10 bytes", Cut(kFull, 10), 0, false, ""},
        EntryCase{"one byte", Bytes{0xFF}, 0, false, ""},
        EntryCase{"surrogate pair", testing::CEntryBytes(0, u"\U0001F600"), 0, false,
                  "\xF0\x9F\x98\x80"},
        EntryCase{"lone surrogate",
                  testing::CEntryBytes(0,
                                       u"a\xD800"
                                       u"b"),
                  0, false, "a?b"},
        EntryCase{"non-ASCII", testing::CEntryBytes(0, u"caf\u00E9"), 0, false, "caf\xC3\xA9"}),
    [](const auto& info) {
      std::string name = info.param.what;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(ReadCEntry, NarrowsToWindows1252) {
  const Bytes bytes = testing::CEntryBytes(0, u"caf\u00E9 \u20AC \u4E2D \U0001F600");
  EXPECT_EQ(deflex::ReadCEntry(bytes, platform::CodePage::Windows1252).Name, "caf\xE9 \x80 ? ??");
}

}  // namespace
}  // namespace veskar
