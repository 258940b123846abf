#include "app/process_file.h"

#include <utility>

#include "deflex/extract_c.h"
#include "fdiold/driver.h"
#include "hsparse/convert.h"
#include "platform/paths.h"

namespace veskar::app {

void ProcessFile(ProgramState& state, RunReporter& reporter, const std::string& path) {
  if (platform::ExtensionOf(path) == ".hs") {
    hsparse::ConvertHsDump(state, reporter, path);
  } else {
    reporter.SetProgressVisible(true);
    deflex::PartitionCEnd partitionC = deflex::ExtractPartitionC(state, reporter, path);
    fdiold::ExtractPartitionA(state, reporter, path, std::move(partitionC.image),
                              partitionC.partitionABegins);
    reporter.SetProgressVisible(false);
  }
  reporter.ShowMessageBox("Parsing complete", "", MessageIcon::Information);
}

}  // namespace veskar::app
