#include "fdiold/driver.h"

namespace veskar::fdiold {

void ExtractPartitionA(app::ProgramState&, app::RunReporter&, const std::string&) {}

}  // namespace veskar::fdiold
