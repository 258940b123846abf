/*
 * Builds the units of partition /a/ from the plan and hands the finished blocks to LayOutA. Write
 * first asks Events for every unit group with a random time, then Place sends each event to one
 * Place* method, all writing through one shared UnitPlacer. State carried between events lives in
 * the writer: previous_ and seemPrevious_ hold the units that a newer version marks stale,
 * lastHeaderBlock_ and lastFileIn_ force a block break between files of one object, and stamp_
 * grows by 1 to 3 per header. Events must run before any Place call, since it fills seemVersions_,
 * seemPrevious_ and unfinished_.
 */
#include "a_partition.h"

#include <algorithm>
#include <deque>
#include <set>

#include "folders/folder_attribute.h"

namespace veskar::mkimage {

using testing::FileHeaderFields;

Bytes PartitionAWriter::Write() {
  FdiImageBuilder builder(options_.blockSize);
  UnitPlacer placer(builder, options_.blockSize, TailExtraOf(options_));
  // Sized before any event runs, because PlaceVersion indexes it by file index.
  previous_.assign(plan_.aFiles().size(), {});
  for (const Event& event : Events()) Place(placer, event);
  stats_.orphanObjects = plan_.orphanExtras().size();
  stats_.junkUnits = static_cast<std::size_t>(noise_.junk);
  // Counts what Events added to unfinished_ during the call to Events above.
  stats_.unfinishedSeems = unfinished_.size();
  // Forked only after all placement draws, so the layout draws from its own generator seeded by
  // one draw of rng_.
  Rng layoutRng = rng_.Fork();
  return LayOutA(builder.blocks(), options_, noise_.layout, layoutRng, &stats_);
}

// Every unit group to write, in the order of writing: the links of one chain
// (the versions of the files of one object, of one SEEM record) keep their
// order, everything else falls at random between them.
std::vector<PartitionAWriter::Event> PartitionAWriter::Events() {
  const PartPlan& plan = plan_.Plan(Part::A);
  const std::vector<SeemRecord>& seems = plan_.seems();
  std::vector<Event> events;
  // Draws one uniform time per link and sorts the times, so link i gets the i-th smallest; after
  // the stable sort at the end, the links of a chain keep their order while other events fall
  // between them. Example: draws 0.7, 0.1, 0.4 give the three links 0.1, 0.4 and 0.7.
  auto chain = [&](std::vector<Event> links) {
    std::vector<double> times(links.size());
    for (double& t : times) t = rng_.Unit();
    std::sort(times.begin(), times.end());
    for (std::size_t i = 0; i < links.size(); ++i) {
      links[i].time = times[i];
      events.push_back(links[i]);
    }
  };
  for (const std::vector<std::size_t>& group : plan_.groups()) {
    std::vector<Event> links;
    for (std::size_t index : group) {
      // Every version of every file in the group becomes one link, files in group order, each
      // file's versions in order.
      for (std::size_t v = 0; v < plan_.aFiles()[index].versions.size(); ++v) {
        links.push_back({0, Event::FileVersion, index, v});
      }
    }
    chain(std::move(links));
  }
  for (std::size_t i = 0; i < plan.entries.size(); ++i) {
    // Entries with an empty folder get no event.
    if (!plan.entries[i].folder.empty()) events.push_back({rng_.Unit(), Event::FolderEntry, i, 0});
  }
  // Sized per record here; PlaceSeemVersion reads both by record index.
  seemVersions_.assign(seems.size(), {});
  seemPrevious_.assign(seems.size(), {});
  for (std::size_t r = 0; r < seems.size(); ++r) {
    const SeemRecord& record = seems[r];
    std::vector<Event> links;
    if (record.perUnit) {
      for (std::size_t k = 0; k < record.units.size(); ++k)
        links.push_back({0, Event::SeemUnit, r, k});
    } else {
      std::vector<Bytes>& versions = seemVersions_[r];
      // Older versions only when the final content is non-empty: between 0 and
      // noise_.seemOldVersions random contents, each 128 to 8192 bytes in whole 128-byte units (a
      // draw of 3 gives 384 bytes), go before the final one.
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
  for (std::size_t k = 0; k < plan_.orphanExtras().size(); ++k) {
    events.push_back({rng_.Unit(), Event::Orphan, k, 0});
  }
  for (int k = 0; k < noise_.junk; ++k) events.push_back({rng_.Unit(), Event::Junk, 0, 0});
  std::set<std::uint32_t> usedRecords;
  for (const SeemRecord& r : seems) usedRecords.insert(r.number);
  for (int k = 0; k < noise_.seemUnfinished; ++k) {
    std::uint16_t n = 0;
    // Draws numbers 0 to 3000 until insert reports a new one, so unfinished records differ from
    // each other and from every planned record.
    do {
      n = static_cast<std::uint16_t>(rng_.Between(0, 3000));
    } while (!usedRecords.insert(n).second);
    unfinished_.push_back(n);
    // Index SIZE_MAX marks an unfinished record; sub then indexes unfinished_.
    events.push_back({rng_.Unit(), Event::SeemUnit, SIZE_MAX, unfinished_.size() - 1});
  }
  // Stable, so events with equal times keep the order in which they were pushed.
  std::stable_sort(events.begin(), events.end(),
                   [](const Event& x, const Event& y) { return x.time < y.time; });
  return events;
}

void PartitionAWriter::Place(UnitPlacer& placer, const Event& event) {
  switch (event.kind) {
    case Event::FileVersion:
      PlaceVersion(placer, event.index, event.sub);
      break;
    case Event::FolderEntry:
      PlaceFolderEntry(placer, plan_.Plan(Part::A).entries[event.index]);
      break;
    case Event::SeemVersion:
      PlaceSeemVersion(placer, event.index, event.sub);
      break;
    case Event::SeemUnit:
      PlaceSeemUnit(placer, event.index, event.sub);
      break;
    case Event::Orphan:
      PlaceOrphan(placer, plan_.extraObjects()[plan_.orphanExtras()[event.index]]);
      break;
    case Event::Junk:
      // Junk: an Other unit with a random id from 0 to 0xFFFE and 1 to 512 random bytes.
      placer.Other(static_cast<std::uint16_t>(rng_.Between(0, 0xFFFE)),
                   rng_.RandomBytes(rng_.Between(1, 512)));
      break;
  }
}

// A mapped file or SEEM record: data blocks (instance e for the maps of
// entry e), maps, a map table. With `previous`, entries mark units of the
// older version stale; with `staleCopies`, some blocks and maps are written
// twice and the first copy is marked stale.
MappedRefs PartitionAWriter::PlaceMapped(UnitPlacer& placer, View view, std::uint16_t id,
                                         const Bytes& content, const MappedRefs* previous,
                                         bool staleCopies) {
  Rng& rng = rng_;
  // A piece fits an empty block and never exceeds 64 KiB.
  const std::size_t maxPiece = std::min<std::size_t>(placer.MaxUnitBytes(), 64 * 1024);
  const std::size_t size = content.size();
  std::size_t unit;
  // 15% of the time pieces are tiny (128 to 512 bytes); otherwise a log-uniform count of 128-byte
  // units up to maxPiece.
  if (rng.Chance(0.15)) {
    unit = 128 * static_cast<std::size_t>(rng.Between(1, 4));  // many blocks, many maps
  } else {
    unit = 128 * rng.LogUniform(1, maxPiece / 128);
  }
  // Raises unit so the content splits into about 3000 pieces at most: 1,000,000 bytes gives 333,
  // rounded up to 384.
  unit = std::max<std::size_t>(unit, (size / 3000 + 127) / 128 * 128);
  std::vector<std::size_t> pieces;
  for (std::size_t at = 0; at < size;) {
    // Each piece is the unit or a random multiple of 128 up to it; only the last, cut to what
    // remains, may be shorter. Empty content gives no pieces.
    std::size_t piece = rng.Chance(0.5) ? unit : 128 * (1 + rng.Below(unit / 128));
    piece = std::min(piece, size - at);
    pieces.push_back(piece);
    at += piece;
  }
  const std::size_t maxEntries = placer.MaxTableEntries();
  // One map by default; with several pieces, 60% of the time a random count up to the piece count,
  // capped at 64 for units up to 512 bytes and 6 above.
  std::size_t maps = 1;
  if (pieces.size() > 1 && rng.Chance(0.6)) {
    maps = static_cast<std::size_t>(rng.Between(
        1, std::min<std::int64_t>(static_cast<std::int64_t>(pieces.size()), unit <= 512 ? 64 : 6)));
  }
  // At least as many maps as the pieces need at maxEntries each: 250 pieces at 100 entries give 3.
  maps = std::max(maps, (pieces.size() + maxEntries - 1) / maxEntries);
  // Where each map's pieces start: `maps` distinct cuts, the first at 0;
  // an even split when a random one gives a map more entries than it holds.
  std::vector<std::size_t> starts = {0};
  {
    std::set<std::size_t> cuts;
    while (cuts.size() + 1 < maps) cuts.insert(1 + rng.Below(pieces.size() - 1));
    starts.insert(starts.end(), cuts.begin(), cuts.end());
    starts.push_back(pieces.size());
    // If any range holds more than maxEntries, all cuts are replaced by pieces*m/maps: 10 pieces
    // in 3 maps start at 0, 3, 6, ending at 10.
    for (std::size_t e = 0; e + 1 < starts.size(); ++e) {
      if (starts[e + 1] - starts[e] <= maxEntries) continue;
      starts.clear();
      for (std::size_t m = 0; m <= maps; ++m) starts.push_back(pieces.size() * m / maps);
      break;
    }
  }

  // Queues so that older units are marked oldest first, each at most once.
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
      // Each piece gets one stale entry: a decoy copy of random bytes written just before the real
      // block, the next unmarked older block, or kNoUnit.
      if (staleCopies && rng.Chance(noise_.staleCopy)) {
        mark = placer.DataBlock(view, id, instance, rng.RandomBytes(pieces[p]));
        ++stats_.staleCopies;
      } else if (!oldBlocks.empty() && rng.Chance(noise_.markOld)) {
        ++stats_.staleMarks;
        mark = oldBlocks.front();
        oldBlocks.pop_front();
      }
      // at walks the content, so the live pieces in order rebuild it exactly.
      const auto from = content.begin() + static_cast<std::ptrdiff_t>(at);
      live.push_back(placer.DataBlock(view, id, instance,
                                      Bytes(from, from + static_cast<std::ptrdiff_t>(pieces[p]))));
      stale.push_back(mark);
      at += pieces[p];
    }
    UnitRef mapMark = kNoUnit;
    // The same choice for the map: a decoy map over the same live blocks, or the next older map;
    // it becomes this map's stale entry in the table.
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
  // The table lists the maps in order with their marks; only blocks and maps are returned, for the
  // next version to mark.
  placer.MapTable(view, id, refs.maps, tableStale);
  return refs;
}

void PartitionAWriter::PlaceVersion(UnitPlacer& placer, std::size_t fileIndex,
                                    std::size_t versionIndex) {
  const AFile& f = plan_.aFiles()[fileIndex];
  const Version& v = f.versions[versionIndex];
  MappedRefs& previous = previous_[fileIndex];
  const std::uint16_t object = v.object;
  // The next file of an object starts in a block after the last header of
  // the file before it, which is where the extractor cuts between them.
  const auto last = lastFileIn_.find(object);
  // When this object's last header belonged to another file and the placer is still in or before
  // that header's block, move on: a header in block 5 with the placer in block 5 forces block 6.
  if (last != lastFileIn_.end() && last->second != fileIndex &&
      placer.CurrentBlock() <= lastHeaderBlock_.at(object)) {
    placer.NextBlock();
  }
  switch (v.kind) {
    // An empty version writes no data units, only its header.
    case VKind::Empty:
      break;
    case VKind::Single:
      placer.SingleData(View::File, object, *v.data);
      break;
    case VKind::Mapped: {
      // Stale marks only for an in-object version following an earlier in-object mapped one; decoy
      // copies whenever options_.noise is above zero.
      const bool marks = v.inObject && !previous.blocks.empty();
      MappedRefs refs = PlaceMapped(placer, View::File, object, *v.data,
                                    marks ? &previous : nullptr, options_.noise > 0);
      if (v.inObject) previous = std::move(refs);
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
    // Sometimes the header unit carries a random id from 1 to 0xFFFE while dataId keeps the
    // object; object 0 always keeps its own id.
    if (object != 0 && rng_.Chance(noise_.otherHeaderId)) {
      unitId = static_cast<std::uint16_t>(rng_.Between(1, 0xFFFE));
    }
    const UnitRef ref = placer.Header(unitId, fields);
    // Read by the next file of this object to decide whether it must start a new block.
    lastHeaderBlock_[object] = ref.block;
    lastFileIn_[object] = fileIndex;
  };
  header(NextStamp());
  // A non-final version counts as an older version when in the object, otherwise as an older
  // object.
  if (!v.final) ++(v.inObject ? stats_.olderVersions : stats_.olderObjects);
  // A rewritten file's final version gets a second header with a later stamp, in a new block 30%
  // of the time.
  if (v.final && f.rewrite) {
    ++stats_.headerRewrites;
    if (rng_.Chance(0.3)) placer.NextBlock();
    header(NextStamp());
  }
}

void PartitionAWriter::PlaceSeemVersion(UnitPlacer& placer, std::size_t record,
                                        std::size_t version) {
  const SeemRecord& r = plan_.seems()[record];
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
  // Stored so the next version of the record can mark these units; SEEM records never get decoy
  // copies.
  seemPrevious_[record] = PlaceMapped(placer, View::Seem, r.number, content,
                                      marks ? &seemPrevious_[record] : nullptr, false);
}

void PartitionAWriter::PlaceFolderEntry(UnitPlacer& placer, const PartPlan::Entry& entry) {
  const PartPlan& plan = plan_.Plan(Part::A);
  FileHeaderFields fields;
  // The name comes from the last part of the folder path; the header's unit id and dataId are both
  // the entry number.
  fields.name = *Utf16Of(FolderEntryNameFor(LastPart(entry.folder), Part::A, rng_));
  fields.attr = folders::kFolderAttribute;
  fields.folder = plan.ParentNumber(entry.folder);
  fields.dataId = entry.number;
  fields.stamp = NextStamp();
  placer.Header(entry.number, fields);
}

// A unit of a SEEM record kept unit by unit (`record` SIZE_MAX: a record
// whose writing stopped before its map table).
void PartitionAWriter::PlaceSeemUnit(UnitPlacer& placer, std::size_t record, std::size_t unit) {
  if (record == SIZE_MAX) {
    // An unfinished record: one to three data blocks of 1 to 1024 random bytes, half the time a
    // map over them, never a map table.
    const std::uint16_t n = unfinished_[unit];
    std::vector<UnitRef> blocks;
    for (std::int64_t k = rng_.Between(1, 3); k > 0; --k) {
      blocks.push_back(placer.DataBlock(View::Seem, n, 0, rng_.RandomBytes(rng_.Between(1, 1024))));
    }
    if (rng_.Chance(0.5)) placer.Map(View::Seem, n, blocks);
    return;
  }
  const SeemRecord& r = plan_.seems()[record];
  static const std::uint8_t kTypes[] = {testing::kSeemSingleData, testing::kSeemDataBlock,
                                        testing::kSeemMap, testing::kSeemMapTable};
  // The first unit is always single data; later ones take one of the four types at random, each
  // carrying the unit's bytes unchanged.
  const std::uint8_t type = unit == 0 ? testing::kSeemSingleData : kTypes[rng_.Below(4)];
  placer.Add(View::Seem, r.number, 0, type, *r.units[unit]);
}

// Units of an object whose header was never written.
void PartitionAWriter::PlaceOrphan(UnitPlacer& placer, std::uint16_t object) {
  // No header is ever written: 30% of the time one single-data unit, otherwise one to three blocks
  // with a map half the time.
  if (rng_.Chance(0.3)) {
    placer.SingleData(View::File, object, rng_.RandomBytes(rng_.Between(1, 2000)));
    return;
  }
  std::vector<UnitRef> blocks;
  for (std::int64_t k = rng_.Between(1, 3); k > 0; --k) {
    blocks.push_back(
        placer.DataBlock(View::File, object, 0, rng_.RandomBytes(rng_.Between(1, 4096))));
  }
  if (rng_.Chance(0.5)) placer.Map(View::File, object, blocks);
}

}  // namespace veskar::mkimage
