// A ".hs" dump converted as the Open command converts it.

#include <cstddef>
#include <cstdint>

#include "app/process_file.h"
#include "fuzz_support.h"
#include "platform/io_error.h"

using namespace veskar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Sandbox& sandbox = fuzz::Sandbox::Get();
  const std::string& path = sandbox.Prepare("dump.hs", {data, size});
  auto program = sandbox.NewProgram();
  const std::uint64_t limit = fuzz::OutputLimitFor(size);
  program->options.MaxOutput = limit;
  fuzz::NullReporter reporter;
  try {
    app::ProcessFile(*program, reporter, path);
  } catch (const platform::IoError& error) {
    // A name the file system refuses ends the conversion this way, and so
    // does the output limit.
    sandbox.Note(error.what());
  }
  fuzz::CheckOutputWithin(*program, limit);
  sandbox.Check();
  return 0;
}
