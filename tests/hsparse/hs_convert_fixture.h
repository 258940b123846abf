#pragma once

// The fixture of the ".hs" converter's tests: a dump three folders down,
// converted by the job, and everything the job left beside it.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/base/program_state.h"
#include "hs_writer.h"
#include "hsparse/convert.h"
#include "recording_reporter.h"
#include "temp_dir.h"

namespace veskar::hsparse {

using Tree = std::map<std::string, testing::Bytes>;

// What the reporter sees of a dump that holds nothing.
inline const std::vector<std::string> kEmptyRun = {"status Parsing hs", "visible 1", "progress 0",
                                                   "status Done", "visible 0"};

class HsConvertTest : public ::testing::Test {
 protected:
  // The dump lies three folders down, so that a name climbing out of its
  // output folder would still land inside the temporary folder.
  std::string DumpFolder() const { return *dir / "p/q/r"; }
  std::string DumpPath() const { return DumpFolder() + "/dump.hs"; }

  void Convert(const testing::HsDump& dump) {
    std::filesystem::create_directories(DumpFolder());
    dump.Save(DumpPath());
    ConvertHsDump(program, reporter, DumpPath());
  }

  // Everything below the temporary folder but the dump, relative to the
  // dump's folder.
  Tree Output() const {
    Tree tree;
    for (auto& [path, bytes] : testing::TreeOf(dir->path())) {
      if (path == "p/q/r/dump.hs" || path == "p/" || path == "p/q/" || path == "p/q/r/") continue;
      const std::string prefix = "p/q/r/";
      tree[path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : "OUTSIDE " + path] = bytes;
    }
    return tree;
  }

  // A new temporary folder and a new reporter, for the next case of a table.
  void Fresh() {
    dir = std::make_unique<testing::TempDir>();
    reporter.calls.clear();
  }

  std::unique_ptr<testing::TempDir> dir = std::make_unique<testing::TempDir>();
  app::ProgramState program;
  testing::RecordingReporter reporter;
};

}  // namespace veskar::hsparse
