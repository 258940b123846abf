#include "hsparse/convert.h"

namespace veskar::hsparse {

void ConvertHsDump(app::ProgramState&, app::RunReporter&, const std::string&) {}

}  // namespace veskar::hsparse
