#include "deflex/extract_c.h"

namespace veskar::deflex {

void ExtractPartitionC(app::ProgramState&, app::RunReporter&, const std::string&) {}

}  // namespace veskar::deflex
