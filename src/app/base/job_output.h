#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

#include "app/base/program_state.h"
#include "app/base/run_reporter.h"
#include "platform/code_page.h"
#include "platform/io_error.h"
#include "platform/output_budget.h"

namespace veskar::app {

// What one job writes: the budget that every byte it writes is charged to,
// with KeepGoing the first partition /a/ file that could not be written, and
// the names read from the input that lost characters to the code page.
struct JobOutput {
  explicit JobOutput(std::uint64_t limit) : budget(limit) {}

  platform::OutputBudget budget;
  std::optional<platform::IoError> firstFailure;
  // platform::NameKey of each such name: a name met again (another copy of
  // a header, the same name in both partitions) counts once.
  std::unordered_set<std::size_t> namesLostCharacters;
};

// A job may write 4 times its input's size plus 64 MiB: a genuine image
// writes less than twice its size even with every option, a hostile one
// would otherwise fill the disk.
std::uint64_t DefaultOutputLimit(std::uint64_t inputSize);

// The limit of a job on `inputPath`: Options::MaxOutput, else the default
// for the input's size (0 when it cannot be opened; the job reports that).
std::uint64_t JobOutputLimit(ProgramState& state, const std::string& inputPath);

// While it lives, `state` runs `job` and its file system charges every byte
// written to the job's budget.
class JobOutputScope {
 public:
  JobOutputScope(ProgramState& state, JobOutput& job);
  ~JobOutputScope();
  JobOutputScope(const JobOutputScope&) = delete;
  JobOutputScope& operator=(const JobOutputScope&) = delete;

 private:
  ProgramState& state_;
  JobOutput* outer_;
  platform::BudgetedFileSystem* budgeted_;
};

// The warning for raw dumps held back by the budget; empty when none were.
std::string HeldBackWarning(const platform::OutputBudget& budget);

// True when a raw dump of `bytes` bytes is to be held back (see
// OutputBudget::HoldBack); never outside a job.
bool HoldBackRawDump(ProgramState& state, std::uint64_t bytes);
// True once the running job holds raw dumps back.
bool RawDumpsHeldBack(const ProgramState& state);

// Notes that the name with this platform::NameKey lost characters to the
// code page; nothing outside a job.
void NoteNameLostCharacters(ProgramState& state, std::size_t nameKey);

// The warning for names that lost characters to `page`, e.g. "3 names lost
// characters to code page 1252: "?" stands for each character it lacks";
// empty when none did.
std::string LostCharactersWarning(const JobOutput& job, platform::CodePage page);

// For a partition /a/ file that could not be created or written: with
// KeepGoing inside a job, reports the error as a warning, keeps the first one
// for the end of the job and returns true (the job goes on). Returns false
// when the error must end the job: no KeepGoing, a full disk, the output limit.
bool KeepGoingAfter(ProgramState& state, RunReporter& reporter, const platform::IoError& error);

}  // namespace veskar::app
