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
  fuzz::NullReporter reporter;
  try {
    app::ProcessFile(*program, reporter, path);
  } catch (const platform::IoError& error) {
    // A name the file system refuses ends the conversion this way.
    sandbox.Note(error.what());
  }
  sandbox.Check();
  return 0;
}
