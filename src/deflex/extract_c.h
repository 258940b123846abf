#pragma once

#include <cstdint>
#include <string>

#include "app/base/program_state.h"
#include "app/base/run_reporter.h"
#include "platform/file_bytes.h"

// Partition /c/: the chunked file system at the start of an image.
namespace veskar::deflex {

// What partition /c/ leaves for partition /a/: the image as read (once for
// both partitions), and where partition /a/ begins in it, the offset of the
// first block that is not a /c/ block (the image's length when there is none).
struct PartitionCEnd {
  platform::FileBytes image;
  std::int64_t partitionABegins = 0;
  // The /c/ blocks before it (the last one may be cut short).
  std::uint64_t blocks = 0;
};

// Extracts partition /c/ beside the image (or below the -o folder).
PartitionCEnd ExtractPartitionC(app::ProgramState& program, app::RunReporter& reporter,
                                const std::string& imagePath);

}  // namespace veskar::deflex
