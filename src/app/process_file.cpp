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

// /c/ blocks come first in an image, so partition /a/ beginning at 0 means
// there is none.
evidence::Partitions FoundPartitions(const deflex::PartitionCEnd& partitionC,
                                     const evidence::PartitionA& partitionA) {
  evidence::Partitions found;
  if (partitionC.partitionABegins > 0) {
    found.c = evidence::PartitionC{partitionC.blocks,
                                   static_cast<std::uint64_t>(partitionC.partitionABegins)};
  }
  if (partitionA.logicalBlocks > 0) found.a = partitionA;
  return found;
}

evidence::Partitions ExtractImage(ProgramState& state, RunReporter& reporter,
                                  const std::string& path) {
  reporter.SetProgressVisible(true);
  deflex::PartitionCEnd partitionC = deflex::ExtractPartitionC(state, reporter, path);
  const evidence::PartitionA partitionA = fdiold::ExtractPartitionA(
      state, reporter, path, std::move(partitionC.image), partitionC.partitionABegins);
  reporter.SetProgressVisible(false);
  const evidence::Partitions found = FoundPartitions(partitionC, partitionA);
  if (!found.c && !found.a) reporter.ShowWarning("no phone partitions found in " + path);
  return found;
}

evidence::Partitions RunJob(ProgramState& state, RunReporter& reporter, const std::string& path) {
  if (platform::ExtensionOf(path) == ".hs") {
    hsparse::ConvertHsDump(state, reporter, path);
    return {};
  }
  return ExtractImage(state, reporter, path);
}

// The warnings that sum up the whole job, once at its end.
void ReportJobWarnings(const JobOutput& job, platform::CodePage page, RunReporter& reporter) {
  for (const std::string& warning :
       {HeldBackWarning(job.budget), LostCharactersWarning(job, page)}) {
    if (!warning.empty()) reporter.ShowWarning(warning);
  }
}

}  // namespace

evidence::Partitions ProcessFile(ProgramState& state, RunReporter& reporter,
                                 const std::string& path) {
  // A folder that takes no file is one error, not a report for every file.
  // The input's own folder is never made: a missing input is reported as such.
  const std::string output = state.OutputFolderFor(path);
  if (!state.options.OutputDir.empty() || state.fs().FolderExists(output)) {
    state.fs().PrepareOutputFolder(output);
  }
  const OutputFolderRelease release(state.fs());
  JobOutput job(JobOutputLimit(state, path));
  evidence::Partitions found;
  {
    JobOutputScope scope(state, job);
    try {
      found = RunJob(state, reporter, path);
    } catch (...) {
      ReportJobWarnings(job, state.fs().codePage(), reporter);
      throw;
    }
  }
  ReportJobWarnings(job, state.fs().codePage(), reporter);
  // With KeepGoing the job went on past files it could not write; it still
  // ends with the first of those errors.
  if (job.firstFailure) throw *job.firstFailure;
  reporter.ShowMessageBox("Parsing complete", "", MessageIcon::Information);
  return found;
}

}  // namespace veskar::app
