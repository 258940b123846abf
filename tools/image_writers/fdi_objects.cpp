/*
 * Builds partition /a/ test images unit by unit: each unit goes into the newest logical block, or
 * into a new one when that block is full, and every placement is recorded with its view (file or
 * SEEM), id, instance, type code, descriptor and a live flag. Map and map-table entries are worked
 * out from that record: an entry's ordinal counts earlier live units of the same list, kind and
 * block, and stale references retire earlier units first so they drop out of those counts. Mapped
 * cuts content into data blocks, one map and one map table, optionally replacing an older Version;
 * MappedFile and SingleFile then add the file header. UnitOf hands out the recorded descriptor
 * with a chosen stamp.
 */
#include "fdi_objects.h"

#include <algorithm>
#include <stdexcept>

#include "folders/folder_attribute.h"

namespace veskar::testing {
namespace {

// Type code of units that are none of the four data kinds nor a header, as placed by Other.
constexpr std::uint8_t kTypeOther = 0x50;

// File-view codes go through FileKindOf; unknown SEEM codes count as Other.
fdiold::UnitKind KindOf(View view, std::uint8_t type) {
  if (view == View::File) return FileKindOf(type);
  switch (type) {
    case kSeemSingleData:
      return fdiold::UnitKind::SingleData;
    case kSeemDataBlock:
      return fdiold::UnitKind::DataBlock;
    case kSeemMap:
      return fdiold::UnitKind::Map;
    case kSeemMapTable:
      return fdiold::UnitKind::MapTable;
    default:
      return fdiold::UnitKind::Other;
  }
}

// The reverse of KindOf for the four data kinds only; any other kind is a std::logic_error.
std::uint8_t TypeOf(View view, fdiold::UnitKind kind) {
  const bool file = view == View::File;
  switch (kind) {
    case fdiold::UnitKind::DataBlock:
      return file ? kTypeDataBlock : kSeemDataBlock;
    case fdiold::UnitKind::SingleData:
      return file ? kTypeSingleData : kSeemSingleData;
    case fdiold::UnitKind::Map:
      return file ? kTypeMap : kSeemMap;
    case fdiold::UnitKind::MapTable:
      return file ? kTypeMapTable : kSeemMapTable;
    default:
      throw std::logic_error("no such unit type");
  }
}

std::uint16_t BE16At(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint16_t>((bytes.at(at) << 8) | bytes.at(at + 1));
}

}  // namespace

// Every image begins with block 0 holding one 128-byte zero unit of id 0x0100.
FdiImageBuilder::FdiImageBuilder(std::int32_t blockSize) : blockSize_(blockSize) {
  NextBlock();
  Other(0x0100, Bytes(128, 0));
}

void FdiImageBuilder::NextBlock() {
  blocks_.emplace_back(blockSize_);
  // A block's logical number is its index in blocks_.
  blocks_.back().SetLogical(static_cast<std::uint16_t>(blocks_.size() - 1));
}

UnitRef FdiImageBuilder::Add(View view, std::uint16_t id, std::uint16_t instance, std::uint8_t type,
                             const Bytes& data) {
  std::uint16_t slot = 0;
  // AddUnit signals a full block with std::length_error; the unit is retried once in a new block,
  // and a unit too big even for that block lets the error through.
  try {
    slot = blocks_.back().AddUnit(id, instance, type, data);
  } catch (const std::length_error&) {
    NextBlock();
    slot = blocks_.back().AddUnit(id, instance, type, data);
  }
  const FdiBlock& block = blocks_.back();
  // Header slots are 12 bytes; size and offset are decoded from fields at +4 and +6 in 128-byte
  // units, the offset measured down from the block's end less 16.
  const std::size_t header = static_cast<std::size_t>(slot) * 12;
  const UnitRef ref{CurrentBlock(), slot};

  fdiold::TFDIUnit unit;
  unit.Id = id;
  unit.Instance = instance;
  unit.Block = ref.block;
  unit.Slot = ref.slot;
  unit.Size = BE16At(block.bytes(), header + 4) * 128;
  unit.Offset = blockSize_ - BE16At(block.bytes(), header + 6) * 128 - 16;
  unit.Kind = KindOf(view, type);
  // A unit is live from placement until a map or map table names it as stale.
  placed_.push_back({ref, view, id, instance, type, unit, true});
  return ref;
}

UnitRef FdiImageBuilder::Other(std::uint16_t id, const Bytes& data) {
  return Add(View::File, id, 0, kTypeOther, data);
}

UnitRef FdiImageBuilder::DataBlock(View view, std::uint16_t id, std::uint16_t instance,
                                   const Bytes& data) {
  return Add(view, id, instance, TypeOf(view, fdiold::UnitKind::DataBlock), data);
}

UnitRef FdiImageBuilder::SingleData(View view, std::uint16_t id, const Bytes& data,
                                    std::uint16_t instance) {
  return Add(view, id, instance, TypeOf(view, fdiold::UnitKind::SingleData), data);
}

// Linear search; a place never used is a std::logic_error.
const FdiImageBuilder::Placed& FdiImageBuilder::Find(UnitRef unit) const {
  for (const Placed& p : placed_) {
    if (p.ref == unit) return p;
  }
  throw std::logic_error("no unit at that place");
}

// Retired units are skipped by EntryFor's counts, and an entry naming one throws.
void FdiImageBuilder::Retire(UnitRef unit) {
  for (Placed& p : placed_) {
    if (p.ref == unit) p.live = false;
  }
}

// The ordinal is 1 plus the earlier live units with the same view and id, kind and block, and for
// data blocks the same instance; e.g. two such data blocks earlier in block 2 give ordinal 3,
// while a data block in block 3 gets 1. Units placed after the target never count.
EntryFields FdiImageBuilder::EntryFor(View view, std::uint16_t id, UnitRef unit) const {
  const Placed& target = Find(unit);
  if (!target.live) throw std::logic_error("entry names a retired unit");
  std::uint16_t ordinal = 1;
  for (const Placed& p : placed_) {
    if (p.ref == unit) break;
    const bool sameList = p.view == view && p.id == id && p.live;
    const bool sameKind = p.unit.Kind == target.unit.Kind && p.ref.block == unit.block;
    const bool sameInstance =
        target.unit.Kind != fdiold::UnitKind::DataBlock || p.instance == target.instance;
    if (sameList && sameKind && sameInstance) ++ordinal;
  }
  return {unit.block, ordinal};
}

UnitRef FdiImageBuilder::Map(View view, std::uint16_t id, const std::vector<UnitRef>& blocks,
                             const std::vector<UnitRef>& stale, std::uint16_t instance) {
  // The stale reference at index k goes into entry k; retiring comes first so the old units no
  // longer shift the new entries' ordinals.
  if (stale.size() > blocks.size()) throw std::logic_error("more stale units than entries");
  for (const UnitRef& s : stale) Retire(s);
  std::vector<EntryFields> entries;
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    EntryFields entry = EntryFor(view, id, blocks[k]);
    if (k < stale.size()) {
      entry.staleBlock = stale[k].block;
      entry.staleSlot = stale[k].slot;
    }
    entries.push_back(entry);
  }
  return Add(view, id, instance, TypeOf(view, fdiold::UnitKind::Map), TableData(entries));
}

UnitRef FdiImageBuilder::MapTable(View view, std::uint16_t id, const std::vector<UnitRef>& maps,
                                  const std::vector<UnitRef>& stale, std::uint16_t instance) {
  if (stale.size() > maps.size()) throw std::logic_error("more stale units than entries");
  for (const UnitRef& s : stale) Retire(s);
  std::vector<EntryFields> entries;
  for (std::size_t k = 0; k < maps.size(); ++k) {
    EntryFields entry = EntryFor(view, id, maps[k]);
    if (k < stale.size()) {
      entry.staleBlock = stale[k].block;
      entry.staleSlot = stale[k].slot;
    }
    entries.push_back(entry);
  }
  return Add(view, id, instance, TypeOf(view, fdiold::UnitKind::MapTable), TableData(entries));
}

UnitRef FdiImageBuilder::Header(std::uint16_t object, FileHeaderFields fields) {
  // A zero dataId takes the object number.
  if (fields.dataId == 0) fields.dataId = object;
  return Add(View::File, object, 0, kTypeHeader, FileHeaderRecord(fields));
}

// E.g. 300 bytes at 128 per piece give data blocks of 128, 128 and 44 bytes; empty content gives a
// map with no entries.
FdiImageBuilder::Version FdiImageBuilder::Mapped(View view, std::uint16_t id, const Bytes& content,
                                                 const Version* replaces, std::size_t piece) {
  Version version;
  for (std::size_t at = 0; at < content.size(); at += piece) {
    const auto end =
        content.begin() + static_cast<std::ptrdiff_t>(std::min(content.size(), at + piece));
    version.blocks.push_back(
        DataBlock(view, id, 0, Bytes(content.begin() + static_cast<std::ptrdiff_t>(at), end)));
  }
  std::vector<UnitRef> staleBlocks;
  std::vector<UnitRef> staleMaps;
  if (replaces != nullptr) {
    // Only as many old blocks as there are new ones become stale, each paired with the new block
    // at the same index; e.g. 3 old and 2 new blocks leave the third old one live.
    staleBlocks.assign(
        replaces->blocks.begin(),
        replaces->blocks.begin() +
            static_cast<std::ptrdiff_t>(std::min(replaces->blocks.size(), version.blocks.size())));
    // The old map is stale in the single entry of the new map table.
    staleMaps.push_back(replaces->map);
  }
  version.map = Map(view, id, version.blocks, staleBlocks);
  version.table = MapTable(view, id, {version.map}, staleMaps);
  return version;
}

FdiImageBuilder::Version FdiImageBuilder::MappedFile(std::uint16_t object, FileHeaderFields fields,
                                                     const Bytes& content, const Version* replaces,
                                                     std::size_t piece) {
  Version version = Mapped(View::File, object, content, replaces, piece);
  // Sizes come from the content only when both are 0, so a test can still give sizes that differ
  // from it.
  if (fields.fileSize == 0 && fields.storedSize == 0) {
    fields.fileSize = fields.storedSize = static_cast<std::int32_t>(content.size());
  }
  // The header is placed after the data, map and map table.
  version.header = Header(object, fields);
  return version;
}

FdiImageBuilder::Version FdiImageBuilder::MappedRecord(std::uint16_t record, const Bytes& content,
                                                       const Version* replaces, std::size_t piece) {
  return Mapped(View::Seem, record, content, replaces, piece);
}

FdiImageBuilder::Version FdiImageBuilder::SingleFile(std::uint16_t object, FileHeaderFields fields,
                                                     const Bytes& content) {
  Version version;
  // A single data unit stands without a map or map table.
  version.blocks.push_back(SingleData(View::File, object, content));
  if (fields.fileSize == 0 && fields.storedSize == 0) {
    fields.fileSize = fields.storedSize = static_cast<std::int32_t>(content.size());
  }
  version.header = Header(object, fields);
  return version;
}

// A folder is a header with the folder attribute and its parent's number; dataId becomes `object`
// in Header.
UnitRef FdiImageBuilder::FolderEntry(std::uint16_t object, const std::u16string& name,
                                     std::uint16_t parent) {
  FileHeaderFields fields;
  fields.name = name;
  fields.attr = folders::kFolderAttribute;
  fields.folder = parent;
  return Header(object, fields);
}

// A copy, so the stamp never changes the recorded descriptor.
fdiold::TFDIUnit FdiImageBuilder::UnitOf(UnitRef unit, std::int32_t stamp) const {
  fdiold::TFDIUnit out = Find(unit).unit;
  out.Stamp = stamp;
  return out;
}

}  // namespace veskar::testing
