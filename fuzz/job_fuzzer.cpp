// A whole job on an image: partition /c/, then partition /a/, as the Open
// command runs it. Built twice: plain, and with "Save all data" and
// "Verbose" (VESKAR_FUZZ_VERBOSE), which add the raw dumps and the logs, and
// with KeepGoing. Every job runs under an output limit well below the
// guarded disk's size, and must stay within it.

#include <cstddef>
#include <cstdint>

#include "app/process_file.h"
#include "fuzz_support.h"
#include "platform/io_error.h"

#ifndef VESKAR_FUZZ_VERBOSE
#define VESKAR_FUZZ_VERBOSE 0
#endif

using namespace veskar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Kept from input to input: its storage is reused.
  static fuzz::Bytes image;
  fuzz::ExpandImage({data, size}, image);
  fuzz::Sandbox& sandbox = fuzz::Sandbox::Get();
  const std::string& path = sandbox.Prepare("image.smg", image);
  auto program = sandbox.NewProgram();
  program->options.SaveAll = VESKAR_FUZZ_VERBOSE;
  program->options.Verbose = VESKAR_FUZZ_VERBOSE;
  program->options.KeepGoing = VESKAR_FUZZ_VERBOSE;
  const std::uint64_t limit = fuzz::OutputLimitFor(image.size());
  program->options.MaxOutput = limit;
  fuzz::NullReporter reporter;
  try {
    app::ProcessFile(*program, reporter, path);
  } catch (const platform::IoError& error) {
    // A name the file system refuses ends a partition /a/ job this way, and
    // so does the output limit.
    sandbox.Note(error.what());
  }
  fuzz::CheckOutputWithin(*program, limit);
  sandbox.Check();
  return 0;
}
