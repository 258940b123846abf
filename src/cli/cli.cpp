#include "cli/cli.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "app/process_file.h"
#include "cli/console_reporter.h"
#include "cli/printable.h"
#include "cli/trace_reporter.h"
#include "platform/io_error.h"
#include "platform/output_budget.h"
#include "platform/paths.h"
#include "version.h"

namespace veskar::cli {
namespace {

constexpr const char* kVersion = "Veskar " VESKAR_VERSION;
// In -o, the FILE's name (its last path component).
constexpr std::string_view kNameField = "%n";
// --trace to standard output.
constexpr std::string_view kStdout = "-";

struct Arguments {
  std::vector<std::string> files;
  bool saveAll = false;
  bool logs = false;
  std::string codepage = "utf8";
  std::string outputDir;
  bool force = false;
  std::string tracePath;
  bool quiet = false;
  std::string maxOutput;
  bool keepGoing = false;
  bool versions = false;
};

// One FILE and where its output goes.
struct Job {
  // As given on the command line.
  std::string file;
  // Absolute and normal, UTF-8.
  std::string input;
  // The -o folder for this FILE, absolute and normal (UTF-8); empty without -o.
  std::string outputDir;
  // Where the output goes, as the user wrote it, ending in "/".
  std::string shownOutput;
  // The -o folder exists and holds entries before the run.
  bool occupied = false;
};

int UsageError(std::ostream& err, const std::string& message) {
  err << "veskar: " << TerminalText(message) << " (try 'veskar --help')\n";
  return 2;
}

// SIZE of --max-output: bytes with an optional K, M or G suffix (factors of
// 1024; "KiB", "MB", ... are taken too), or "none".
std::optional<std::uint64_t> ParseMaxOutput(std::string text) {
  if (text == "none") return platform::OutputBudget::kNoLimit;
  // CLI11's reading of sizes would wrap a negative number around.
  if (text.empty() || text.find('-') != std::string::npos) return std::nullopt;
  try {
    if (!CLI::AsSizeValue(false)(text).empty()) return std::nullopt;
    return std::stoull(text);
  } catch (const std::exception&) {  // an unknown unit, an overflow
    return std::nullopt;
  }
}

void AddOutputLimitOptions(CLI::App& app, Arguments& args) {
  app.add_option("--max-output", args.maxOutput,
                 "Bytes a job may write (K, M, G suffixes; none); default 4 x FILE's size + 64M")
      ->type_name("SIZE")
      ->check(CLI::Validator(
          [](std::string& text) {
            return ParseMaxOutput(text) ? std::string()
                                        : "not a number of bytes (K, M, G) or 'none': " + text;
          },
          ""));
  app.add_flag("--keep-going", args.keepGoing,
               "Go on after a partition /a/ file that cannot be written (the job still fails)");
}

void ApplyOutputLimitOptions(const Arguments& args, app::Options& options) {
  if (!args.maxOutput.empty()) options.MaxOutput = ParseMaxOutput(args.maxOutput);
  options.KeepGoing = args.keepGoing;
}

void AddVersionOptions(CLI::App& app, Arguments& args) {
  app.add_flag("--versions", args.versions,
               "Keep older versions of partition /a/ files beside them as NAME.~N~");
}

// 1 when a job ended with an error, else 3 when a job gave warnings, else 0.
int ExitStatus(bool anyError, int warnings) {
  if (anyError) return 1;
  return warnings > 0 ? 3 : 0;
}

void AddOptions(CLI::App& app, Arguments& args) {
  app.set_version_flag("-V,--version", kVersion);
  app.add_option("FILE", args.files, "Image (.smg, .bin, ...) or .hs dump; one job each")
      ->required();
  app.add_flag("-s,--save-all", args.saveAll, "Also dump the raw data of every unit");
  app.add_flag("--logs,--verbose", args.logs,
               "Write the assembly logs seemlog.txt and filelog.txt (implies --save-all)");
  app.add_option("--codepage", args.codepage, "Code page of names: utf8 or 1252")
      ->check(CLI::IsMember({"utf8", "1252"}));
  app.add_option("-o,--output", args.outputDir,
                 "Write everything below DIR; %n in DIR is the FILE's name, so that each "
                 "FILE gets its own folder")
      ->type_name("DIR");
  app.add_flag("--force", args.force, "Write into an -o folder that is not empty");
  app.add_option("--trace", args.tracePath,
                 "Write every status, progress and message as JSON lines ('-': stdout)")
      ->type_name("FILE");
  app.add_flag("-q,--quiet", args.quiet, "Show only warnings and errors");
  AddOutputLimitOptions(app, args);
  AddVersionOptions(app, args);
}

// The exit status when the run ends with parsing (help, version, usage error).
std::optional<int> ParseArguments(CLI::App& app, int argc, const char* const* argv,
                                  std::ostream& out, std::ostream& err) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return 0;
  } catch (const CLI::CallForVersion&) {
    out << kVersion << '\n';
    return 0;
  } catch (const CLI::ParseError& e) {
    return UsageError(err, e.what());
  }
  return std::nullopt;
}

std::string ReplaceNameField(std::string_view pattern, std::string_view name) {
  std::string out;
  for (std::size_t at = 0; at < pattern.size();) {
    if (pattern.substr(at, kNameField.size()) == kNameField) {
      out += name;
      at += kNameField.size();
    } else {
      out += pattern[at++];
    }
  }
  return out;
}

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// The folder part of a FILE as given, "./" when it has none.
std::string FolderAsGiven(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  return slash == std::string::npos ? "./" : file.substr(0, slash + 1);
}

Job PlanJob(const Arguments& args, const std::string& file) {
  Job job;
  job.file = file;
  job.input = platform::AbsoluteNormalPath(file);
  if (args.outputDir.empty()) {
    job.shownOutput = FolderAsGiven(file);
    return job;
  }
  const std::string dir = ReplaceNameField(args.outputDir, platform::FileNamePart(job.input));
  job.outputDir = platform::AbsoluteNormalPath(dir);
  job.shownOutput = WithSlash(dir);
  return job;
}

// Two FILEs whose outputs would land in one -o folder: the usage error.
std::optional<std::string> SharedOutputFolder(const Arguments& args, const std::vector<Job>& jobs) {
  if (args.outputDir.empty()) return std::nullopt;
  const bool named = args.outputDir.find(kNameField) != std::string::npos;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (jobs[i].outputDir != jobs[j].outputDir) continue;
      if (!named) {
        return "several FILEs would share the output folder " + jobs[i].outputDir +
               ": give each its own with %n, the FILE's name, e.g. -o '" +
               WithSlash(args.outputDir) + "%n'";
      }
      return jobs[j].file + " and " + jobs[i].file + " would share the output folder " +
             jobs[i].outputDir + ": %n in -o is the FILE's name, and theirs are the same";
    }
  }
  return std::nullopt;
}

// Looked at before the trace file is made, so that a trace written into an
// -o folder does not count as something in it.
void MarkOccupiedFolders(platform::FileSystem& fs, std::vector<Job>& jobs) {
  for (Job& job : jobs) {
    job.occupied = !job.outputDir.empty() && fs.FolderHasEntries(job.outputDir);
  }
}

// Everything a run's jobs share.
struct Run {
  app::ProgramState& state;
  ConsoleReporter& console;
  TraceReporter* trace;
  app::RunReporter& reporter;
  bool force;
};

// Runs one job; what ended it (UTF-8), or nothing when it completed.
std::optional<std::string> RunJob(Run& run, const Job& job) {
  if (!job.outputDir.empty()) {
    if (job.occupied && !run.force) {
      return job.outputDir + ": the output folder is not empty (--force writes into it)";
    }
    // Paths the user gives are used as given; the code page is for names
    // read from images and dumps.
    run.state.options.OutputDir = job.outputDir;
    if (!run.state.fs().CreateFolderTree(run.state.options.OutputDir)) {
      return job.outputDir + ": cannot create the output folder";
    }
  }
  try {
    app::ProcessFile(run.state, run.reporter, job.input);
  } catch (const platform::IoError& e) {
    return run.state.fs().ToUtf8(e.what());
  } catch (const std::bad_alloc&) {
    return job.input + ": out of memory";
  }
  return std::nullopt;
}

int RunJobs(Run& run, const std::vector<Job>& jobs) {
  bool anyError = false;
  for (const Job& job : jobs) {
    run.console.NameJob(job.file, job.shownOutput);
    if (run.trace != nullptr) {
      const std::string output =
          job.outputDir.empty() ? platform::FolderOf(job.input) : job.outputDir;
      run.trace->JobStarted(job.input, output, std::chrono::system_clock::now());
    }
    const std::optional<std::string> failure = RunJob(run, job);
    run.console.FinishLine();
    if (failure) {
      if (run.trace != nullptr) run.trace->JobError(*failure);
      run.console.Error(*failure);
      anyError = true;
    }
  }
  return ExitStatus(anyError, run.console.warningCount());
}

}  // namespace

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
           const Screen& screen) {
  return RunCli(argc, argv, out, err, screen, std::make_unique<platform::FileSystem>());
}

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
           const Screen& screen, std::unique_ptr<platform::FileSystem> files) {
  Arguments args;
  CLI::App app{
      "Unpacks the user file systems of a phone from a flash image, or converts a "
      ".hs dump. Output goes beside each FILE unless -o is given.",
      "veskar"};
  AddOptions(app, args);
  if (const std::optional<int> status = ParseArguments(app, argc, argv, out, err)) return *status;

  std::vector<Job> jobs;
  for (const std::string& file : args.files) jobs.push_back(PlanJob(args, file));
  if (const std::optional<std::string> shared = SharedOutputFolder(args, jobs)) {
    return UsageError(err, *shared);
  }

  app::ProgramState state(std::move(files));
  const auto page =
      args.codepage == "1252" ? platform::CodePage::Windows1252 : platform::CodePage::Utf8;
  state.fs().setCodePage(page);
  state.options.SaveAll = args.saveAll || args.logs;
  state.options.Verbose = args.logs;
  ApplyOutputLimitOptions(args, state.options);
  state.options.Versions = args.versions;
  MarkOccupiedFolders(state.fs(), jobs);

  const bool traceToStdout = args.tracePath == kStdout;
  std::ofstream traceFile;
  if (!args.tracePath.empty() && !traceToStdout) {
    traceFile.open(args.tracePath, std::ios::binary | std::ios::trunc);
    if (!traceFile) {
      err << "veskar: " << TerminalText(args.tracePath) << ": cannot create the trace file\n";
      return 1;
    }
  }

  // With the trace on stdout, what would go there goes to stderr, so that
  // stdout holds JSON lines alone.
  ConsoleReporter console(traceToStdout ? err : out, err, screen, args.quiet, state.fs());
  std::optional<TraceReporter> trace;
  if (traceToStdout) trace.emplace(out, console, state.fs());
  if (traceFile.is_open()) trace.emplace(traceFile, console, state.fs());
  app::RunReporter& reporter = trace ? static_cast<app::RunReporter&>(*trace) : console;

  Run run{state, console, trace ? &*trace : nullptr, reporter, args.force};
  return RunJobs(run, jobs);
}

}  // namespace veskar::cli
