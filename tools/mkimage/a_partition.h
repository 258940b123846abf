#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "a_layout.h"
#include "common.h"
#include "image_builder.h"
#include "image_plan.h"

namespace veskar::mkimage {

// Units of one mapped version, kept so that a newer version can mark them stale.
struct MappedRefs {
  std::vector<UnitRef> blocks;
  std::vector<UnitRef> maps;
};

// Writes the units of partition /a/ for the plan: every version of every
// file, the folder entries, SEEM records, orphans and junk, each chain in
// its order and the chains interleaved at random; then lays out the blocks.
// Draws from `rng` itself, as the last step of an image.
class PartitionAWriter {
 public:
  PartitionAWriter(const ImagePlan& plan, const ImageOptions& options, const Noise& noise, Rng& rng,
                   ImageStats& stats)
      : plan_(plan), options_(options), noise_(noise), rng_(rng), stats_(stats) {}

  Bytes Write();

 private:
  struct Event {
    double time = 0;
    enum Kind { FileVersion, FolderEntry, SeemVersion, SeemUnit, Orphan, Junk } kind = Junk;
    std::size_t index = 0;
    std::size_t sub = 0;
  };

  std::vector<Event> Events();
  void Place(UnitPlacer& placer, const Event& event);
  MappedRefs PlaceMapped(UnitPlacer& placer, View view, std::uint16_t id, const Bytes& content,
                         const MappedRefs* previous, bool staleCopies);
  void PlaceVersion(UnitPlacer& placer, std::size_t fileIndex, std::size_t versionIndex);
  void PlaceFolderEntry(UnitPlacer& placer, const PartPlan::Entry& entry);
  void PlaceSeemVersion(UnitPlacer& placer, std::size_t record, std::size_t version);
  void PlaceSeemUnit(UnitPlacer& placer, std::size_t record, std::size_t unit);
  void PlaceOrphan(UnitPlacer& placer, std::uint16_t object);
  std::int32_t NextStamp() {
    stamp_ += static_cast<std::int32_t>(rng_.Between(1, 3));
    return stamp_;
  }

  const ImagePlan& plan_;
  const ImageOptions& options_;
  const Noise& noise_;
  Rng& rng_;
  ImageStats& stats_;
  // Per file: the last in-object mapped version placed.
  std::vector<MappedRefs> previous_;
  // Per SEEM record: the contents of its versions (older ones first); the
  // marks that a version puts on the one before.
  std::vector<std::vector<Bytes>> seemVersions_;
  std::vector<MappedRefs> seemPrevious_;
  // SEEM records whose writing stopped before their map table.
  std::vector<std::uint16_t> unfinished_;
  std::map<std::uint16_t, std::uint16_t> lastHeaderBlock_;
  std::map<std::uint16_t, std::size_t> lastFileIn_;
  std::int32_t stamp_ = 0;
};

}  // namespace veskar::mkimage
