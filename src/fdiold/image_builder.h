#pragma once

#include <cstdint>

#include "app/base/run_reporter.h"
#include "fdiold/image.h"
#include "platform/file_bytes.h"

namespace veskar::fdiold {

// The logical image of the partition that begins `partitionBegins` bytes into
// `file`: decides the block size and the tail marker, and maps every block
// that carries a logical number in place, without copying it. Of two blocks
// with one number the later one in the file holds it.
FdiImage BuildImage(app::RunReporter& reporter, platform::FileBytes file,
                    std::int64_t partitionBegins);

}  // namespace veskar::fdiold
