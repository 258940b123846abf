#include "app/process_file.h"

#include "deflex/extract_c.h"
#include "fdiold/driver.h"
#include "hsparse/convert.h"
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

}  // namespace

void ProcessFile(ProgramState& state, RunReporter& reporter, const std::string& path) {
  const OutputFolderRelease release(state.fs());
  if (platform::ExtensionOf(path) == ".hs") {
    hsparse::ConvertHsDump(state, reporter, path);
  } else {
    reporter.SetProgressVisible(true);
    deflex::ExtractPartitionC(state, reporter, path);
    fdiold::ExtractPartitionA(state, reporter, path);
    reporter.SetProgressVisible(false);
  }
  reporter.ShowMessageBox("Parsing complete", "", MessageIcon::Information);
}

}  // namespace veskar::app
