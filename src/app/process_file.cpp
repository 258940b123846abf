#include "app/process_file.h"

#include <utility>

#include "app/base/job_output.h"
#include "deflex/extract_c.h"
#include "fdiold/driver.h"
#include "hsparse/convert.h"
#include "platform/file_reading.h"
#include "platform/io_error.h"
#include "platform/paths.h"

namespace veskar::app {
namespace {

// Releases the job's output folder however the job ends.
class OutputFolderRelease {
 public:
  explicit OutputFolderRelease(platform::FileSystem& fs) : fs_(fs) {}
  ~OutputFolderRelease() { fs_.ReleaseOutputFolder(); }
  OutputFolderRelease(const OutputFolderRelease&) = delete;
  OutputFolderRelease& operator=(const OutputFolderRelease&) = delete;

 private:
  platform::FileSystem& fs_;
};

void RunJob(ProgramState& state, RunReporter& reporter, const std::string& path) {
  if (platform::ExtensionOf(path) == ".hs") {
    hsparse::ConvertHsDump(state, reporter, path);
  } else {
    reporter.SetProgressVisible(true);
    deflex::PartitionCEnd partitionC = deflex::ExtractPartitionC(state, reporter, path);
    fdiold::ExtractPartitionA(state, reporter, path, std::move(partitionC.image),
                              partitionC.partitionABegins);
    reporter.SetProgressVisible(false);
  }
}

void ReportHeldBack(const JobOutput& job, RunReporter& reporter) {
  const std::string warning = HeldBackWarning(job.budget);
  if (!warning.empty()) reporter.ShowWarning(warning);
}

}  // namespace

void ProcessFile(ProgramState& state, RunReporter& reporter, const std::string& path) {
  // A folder that takes no file is one error, not a report for every file.
  // The input's own folder is never made: a missing input is reported as such.
  const std::string output = state.OutputFolderFor(path);
  if (!state.options.OutputDir.empty() || state.fs().FolderExists(output)) {
    state.fs().PrepareOutputFolder(output);
  }
  const OutputFolderRelease release(state.fs());
  JobOutput job(JobOutputLimit(state, path));
  {
    JobOutputScope scope(state, job);
    try {
      RunJob(state, reporter, path);
    } catch (...) {
      ReportHeldBack(job, reporter);
      throw;
    }
  }
  ReportHeldBack(job, reporter);
  // With KeepGoing the job went on past files it could not write; it still
  // ends with the first of those errors.
  if (job.firstFailure) throw *job.firstFailure;
  reporter.ShowMessageBox("Parsing complete", "", MessageIcon::Information);
}

}  // namespace veskar::app
