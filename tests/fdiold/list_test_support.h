/*
 * The wrappers below call fdiold::BuildMapList and fdiold::BuildDataList on the context's image
 * and log, and their names choose ListRules::File or ListRules::Seem. BuilderTest turns on verbose
 * output and sends the context's log to a RecordingLog. PlaceTable replaces ctx.Image with a
 * one-block image holding the table, so it has to run before any builder reads the image.
 */
#pragma once

// What the tests of the list builders share: units at a place, the places
// and ordinals of a list, and a job context whose log lines are recorded.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/base/program_state.h"
#include "chain_builder.h"
#include "fdi_writer.h"
#include "fdiold/context.h"
#include "fdiold/lists.h"
#include "recording_log.h"
#include "recording_reporter.h"
#include "unit_place.h"

namespace veskar::fdiold::list_tests {

using testing::ChainBuilder;
using testing::EntryFields;
using testing::RecordingLog;

inline constexpr std::uint16_t kNone = 0xFFFF;

// Only kind, place, instance and stamp are set; every other field keeps its TFDIUnit default.
inline TFDIUnit UnitAt(UnitKind kind, std::uint16_t block, std::uint16_t slot,
                       std::uint16_t instance = 0, std::int32_t stamp = 0) {
  TFDIUnit unit;
  unit.Kind = kind;
  unit.Block = block;
  unit.Slot = slot;
  unit.Instance = instance;
  unit.Stamp = stamp;
  return unit;
}

// "block_slot" of every unit, in list order.
inline std::vector<std::string> Places(const TFileChain& list) {
  std::vector<std::string> out;
  for (const TFDIUnit& unit : list) {
    out.push_back(testing::Place(unit.Block, unit.Slot));
  }
  return out;
}

inline std::vector<std::uint16_t> Ordinals(const TFileChain& list) {
  std::vector<std::uint16_t> out;
  for (const TFDIUnit& unit : list) out.push_back(unit.Ordinal);
  return out;
}

inline TFileChain BuildMapList(FdiContext& ctx, TFileChain& list, const TFDIUnit& table) {
  // The call is qualified with fdiold:: so that it reaches the library builder and not this
  // same-named wrapper.
  return fdiold::BuildMapList(ctx.Image, ctx.log(), list, table, ListRules::File);
}
inline TFileChain BuildSeemMapList(FdiContext& ctx, TFileChain& list, const TFDIUnit& table) {
  return fdiold::BuildMapList(ctx.Image, ctx.log(), list, table, ListRules::Seem);
}
inline TFileChain BuildDataList(FdiContext& ctx, TFileChain& list, const TFDIUnit& map,
                                std::uint16_t instance, std::uint16_t instanceCount) {
  return fdiold::BuildDataList(ctx.Image, ctx.log(), list, map, instance, instanceCount,
                               ListRules::File);
}
inline TFileChain BuildSeemDataList(FdiContext& ctx, TFileChain& list, const TFDIUnit& map,
                                    std::uint16_t instance, std::uint16_t instanceCount) {
  return fdiold::BuildDataList(ctx.Image, ctx.log(), list, map, instance, instanceCount,
                               ListRules::Seem);
}

inline std::uint16_t Count(const TFileChain& listed) {
  // Narrows the size to 16 bits, which is exact for lists of up to 65535 units.
  return static_cast<std::uint16_t>(listed.size());
}

class BuilderTest : public ::testing::Test {
 protected:
  BuilderTest() {
    program.options.Verbose = true;
    // log is declared after ctx, so its address is taken in the constructor body, where every
    // member already exists.
    ctx.Log = &log;
  }
  // Puts the table (map table or map) into the image at block 0, slot 0.
  TFDIUnit PlaceTable(std::uint8_t type, const std::vector<EntryFields>& entries,
                      std::int32_t stamp) {
    // A builder for a one-block image; the table is added at block 0.
    ChainBuilder units(1);
    TFDIUnit table = units.Add(0, type, testing::TableData(entries));
    // The stamp is set on the returned unit, which the tests hand to the builders.
    table.Stamp = stamp;
    ctx.Image = units.Image();
    return table;
  }

  app::ProgramState program;
  testing::RecordingReporter reporter;
  FdiContext ctx{program, reporter};
  RecordingLog log;
};

}  // namespace veskar::fdiold::list_tests
