/*
 * Sizes each job's output budget and ties it to the program state: JobOutputScope wraps the
 * state's file system in a BudgetedFileSystem charged to the job's budget and points state.job at
 * the job, then undoes both when it ends. The helpers below read state.job, so they act only while
 * a scope lives, and turn the budget and the names that lost characters into end-of-job warnings.
 */
#include "app/base/job_output.h"

#include <algorithm>
#include <cerrno>
#include <memory>

namespace veskar::app {

// For example, a 1 MiB input may write 4 MiB plus 64 MiB, 68 MiB; kMostInput is the largest size
// whose product and sum stay within kNoLimit, so a larger input gets kNoLimit instead of a wrapped
// value.
std::uint64_t DefaultOutputLimit(std::uint64_t inputSize) {
  constexpr std::uint64_t kBase = std::uint64_t{64} << 20;
  constexpr std::uint64_t kMostInput = (platform::OutputBudget::kNoLimit - kBase) / 4;
  if (inputSize > kMostInput) return platform::OutputBudget::kNoLimit;
  return 4 * inputSize + kBase;
}

std::uint64_t JobOutputLimit(ProgramState& state, const std::string& inputPath) {
  if (state.options.MaxOutput) return *state.options.MaxOutput;
  std::int64_t size = 0;
  try {
    size = state.fs().OpenRead(inputPath)->Size();
  } catch (const platform::IoError&) {
    // The job itself reports an input it cannot open when it reads it.
  }
  // A negative size is taken as 0, which leaves only the 64 MiB base.
  return DefaultOutputLimit(static_cast<std::uint64_t>(std::max<std::int64_t>(size, 0)));
}

JobOutputScope::JobOutputScope(ProgramState& state, JobOutput& job)
    : state_(state), outer_(state.job) {
  // setFileSystem(nullptr) hands over the current file system for the budgeted layer to wrap; the
  // raw pointer is kept before the move so the destructor can unwrap it.
  auto budgeted =
      std::make_unique<platform::BudgetedFileSystem>(state.setFileSystem(nullptr), job.budget);
  budgeted_ = budgeted.get();
  state.setFileSystem(std::move(budgeted));
  state.job = &job;
}

JobOutputScope::~JobOutputScope() {
  // Restores the wrapped file system and the job that ran before this scope.
  state_.setFileSystem(budgeted_->Release());
  state_.job = outer_;
}

std::string HeldBackWarning(const platform::OutputBudget& budget) {
  if (budget.heldBackFiles() == 0) return {};
  return "output limit of " + std::to_string(budget.limit()) +
         " bytes: " + std::to_string(budget.heldBackFiles()) + " raw dumps and SEEM unit files (" +
         std::to_string(budget.heldBackBytes()) +
         " bytes) held back; raise the limit with veskar --max-output";
}

bool HoldBackRawDump(ProgramState& state, std::uint64_t bytes) {
  return state.job != nullptr && state.job->budget.HoldBack(bytes);
}

bool RawDumpsHeldBack(const ProgramState& state) {
  return state.job != nullptr && state.job->budget.heldBackFiles() != 0;
}

void NoteNameLostCharacters(ProgramState& state, std::size_t nameKey) {
  if (state.job != nullptr) state.job->namesLostCharacters.insert(nameKey);
}

std::string LostCharactersWarning(const JobOutput& job, platform::CodePage page) {
  const std::size_t names = job.namesLostCharacters.size();
  if (names == 0) return {};
  const char* pageName = page == platform::CodePage::Windows1252 ? "1252" : "UTF-8";
  return std::to_string(names) + (names == 1 ? " name" : " names") +
         " lost characters to code page " + pageName + ": \"?\" stands for each character it lacks";
}

bool KeepGoingAfter(ProgramState& state, RunReporter& reporter, const platform::IoError& error) {
  if (!state.options.KeepGoing || state.job == nullptr) return false;
  // A full disk or the output limit fails every file after this one too.
  if (dynamic_cast<const platform::OutputLimitError*>(&error) != nullptr) return false;
  if (error.errorNumber() == ENOSPC || error.errorNumber() == EDQUOT) return false;
  reporter.ShowWarning(error.what());
  // Only the first failure is kept; later ones are only shown as warnings.
  if (!state.job->firstFailure) state.job->firstFailure = error;
  return true;
}

}  // namespace veskar::app
