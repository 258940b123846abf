#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fdi_writer.h"
#include "fdiold/units.h"

namespace veskar::testing {

// Where a unit lies: logical block and slot.
struct UnitRef {
  std::uint16_t block = 0;
  std::uint16_t slot = 0;
  friend bool operator==(const UnitRef&, const UnitRef&) = default;
};

// Units of the file system carry identifiers of objects, SEEM units those of
// records; the two are numbered and resolved apart.
enum class View { File, Seem };

// Builds a partition /a/ image out of whole objects and SEEM records, block
// after block (logical numbers 0, 1, ... in physical order). Units go into the
// current block, and into a fresh one when it is full.
//
// Table entries name units by block and ordinal. The builder keeps, per object
// or record, the units that are live: a map or map table built with stale
// references retires the units they name, and the ordinals it writes are the
// ones the reader gives once those units are gone (maps counted per block,
// data blocks per block and instance). This holds as long as an object's
// units form one file run, which is how the phone stores them.
//
// Block 0 starts with a unit that neither view knows, so that the image does
// not begin like an erased partition /c/ block.
class FdiImageBuilder {
 public:
  explicit FdiImageBuilder(std::int32_t blockSize = fdiold::kLargeBlockSize);

  void NextBlock();
  std::uint16_t CurrentBlock() const { return static_cast<std::uint16_t>(blocks_.size() - 1); }

  // Any unit, with data padded by 0xFF to a multiple of 128 bytes.
  UnitRef Add(View view, std::uint16_t id, std::uint16_t instance, std::uint8_t type,
              const Bytes& data);
  // A unit of a type neither view knows.
  UnitRef Other(std::uint16_t id, const Bytes& data);

  UnitRef DataBlock(View view, std::uint16_t id, std::uint16_t instance, const Bytes& data);
  UnitRef SingleData(View view, std::uint16_t id, const Bytes& data, std::uint16_t instance = 0);
  // Entry k names blocks[k]; stale[k], when given, is marked stale by entry k
  // (and retired before the ordinals are taken).
  UnitRef Map(View view, std::uint16_t id, const std::vector<UnitRef>& blocks,
              const std::vector<UnitRef>& stale = {}, std::uint16_t instance = 0);
  UnitRef MapTable(View view, std::uint16_t id, const std::vector<UnitRef>& maps,
                   const std::vector<UnitRef>& stale = {}, std::uint16_t instance = 0);
  // A file header of `object` (its data object is `object` too unless
  // fields.dataId is set).
  UnitRef Header(std::uint16_t object, FileHeaderFields fields);
  // The entry that names `unit` as things stand now.
  EntryFields EntryFor(View view, std::uint16_t id, UnitRef unit) const;

  // One version of a mapped file or record: the units that hold it.
  struct Version {
    std::vector<UnitRef> blocks;
    UnitRef map;
    UnitRef table;
    UnitRef header;  // files only
  };
  // Data blocks of `piece` bytes, a map, a map table, then (files) the
  // header. With `replaces`, the new tables mark the older version's map and
  // blocks as stale. Sizes left 0 in `fields` become the content's length.
  Version MappedFile(std::uint16_t object, FileHeaderFields fields, const Bytes& content,
                     const Version* replaces = nullptr, std::size_t piece = 256);
  Version MappedRecord(std::uint16_t record, const Bytes& content,
                       const Version* replaces = nullptr, std::size_t piece = 256);
  // A single data unit, then its header.
  Version SingleFile(std::uint16_t object, FileHeaderFields fields, const Bytes& content);
  // A folder entry (attribute 0x10) in folder `parent`.
  UnitRef FolderEntry(std::uint16_t object, const std::u16string& name, std::uint16_t parent);

  // The unit as the collection pass files it (SEEM units with the file-view
  // kind they are converted to), Ordinal 0.
  fdiold::TFDIUnit UnitOf(UnitRef unit, std::int32_t stamp = 0) const;

  Bytes ImageBytes() const { return Concat(blocks_); }
  fdiold::FdiImage Logical() const { return LogicalImage(blocks_); }
  void WriteTo(const std::string& path) const { WriteFileBytes(path, ImageBytes()); }
  std::vector<FdiBlock>& blocks() { return blocks_; }

 private:
  struct Placed {
    UnitRef ref;
    View view;
    std::uint16_t id;
    std::uint16_t instance;
    std::uint8_t type;
    fdiold::TFDIUnit unit;  // as the file view (or SEEM conversion) gives it
    bool live = true;
  };
  const Placed& Find(UnitRef unit) const;
  void Retire(UnitRef unit);
  Version Mapped(View view, std::uint16_t id, const Bytes& content, const Version* replaces,
                 std::size_t piece);

  std::int32_t blockSize_;
  std::vector<FdiBlock> blocks_;
  std::vector<Placed> placed_;
};

}  // namespace veskar::testing
