#pragma once

#include <string>
#include <string_view>

#include "app/base/program_state.h"
#include "fdiold/context.h"
#include "recording_log.h"
#include "recording_reporter.h"
#include "temp_dir.h"

namespace veskar::testing {

// The state of one partition /a/ job writing below a fresh temporary folder,
// its log lines recorded (written only when `verbose`).
struct FdiJob {
  explicit FdiJob(bool verbose = false) : ctx(program, reporter) {
    program.options.SaveAll = verbose;
    program.options.Verbose = verbose;
    ctx.OutDir = dir.path();
    ctx.Folders.SetOutputFolder(dir.path());
    ctx.Log = &log;
  }

  TempDir dir;
  app::ProgramState program;
  RecordingReporter reporter;
  RecordingLog log;
  fdiold::FdiContext ctx;
};

}  // namespace veskar::testing
