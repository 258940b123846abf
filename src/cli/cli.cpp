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
#include "cli/job_files.h"
#include "cli/listing.h"
#include "cli/printable.h"
#include "cli/trace_reporter.h"
#include "evidence/dfxml_report.h"
#include "evidence/json_report.h"
#include "evidence/sha256.h"
#include "platform/io_error.h"
#include "platform/output_budget.h"
#include "platform/paths.h"
#include "platform/recording_file_system.h"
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
  std::string reportPath;
  std::string dfxmlPath;
  bool versions = false;
  bool list = false;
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

  // Where the output goes: the -o folder, or the FILE's folder.
  std::string OutputFolder() const {
    return outputDir.empty() ? platform::FolderOf(input) : outputDir;
  }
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
  app.add_option("--report", args.reportPath,
                 "Write a JSON report: per job its input's SHA-256, and per file left its "
                 "size, SHA-256, source and the byte runs of the input it came from")
      ->type_name("FILE");
  app.add_option("--dfxml", args.dfxmlPath, "Write the same facts as Digital Forensics XML")
      ->type_name("FILE");
  AddVersionOptions(app, args);
  app.add_flag("--list", args.list,
               "Write nothing: print SIZE<TAB>PATH of every file each job would leave in its "
               "output folder")
      ->excludes("--report")
      ->excludes("--dfxml");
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
  WarningRecorder& reporter;
  bool force;
  // The files each job leaves, and the notes of where they come from.
  platform::RecordingFileSystem& recorded;
  NoteCollector& notes;
  // Where the summary line goes; none with -q.
  std::ostream* summary;
  // The facts of the jobs, when a report or DFXML is asked for.
  evidence::RunRecord* record;
  // With --list, what prints the files each job left.
  Listing* listing;
};

// Runs one job; what ended it (UTF-8), or nothing when it completed. The
// partitions it found go to `found`.
std::optional<std::string> RunJob(Run& run, const Job& job, evidence::Partitions& found) {
  if (!job.outputDir.empty()) {
    if (job.occupied && !run.force) {
      return job.outputDir + ": the output folder is not empty (--force writes into it)";
    }
    // Paths the user gives are used as given; the code page is for names
    // read from images and dumps.
    run.state.options.OutputDir = job.outputDir;
  }
  if (run.listing != nullptr) run.listing->MirrorFolder(run.state.OutputFolderFor(job.input));
  try {
    found = app::ProcessFile(run.state, run.reporter, job.input);
  } catch (const platform::IoError& e) {
    return run.state.fs().ToUtf8(e.what());
  } catch (const std::bad_alloc&) {
    return job.input + ": out of memory";
  }
  return std::nullopt;
}

// The input's size and SHA-256, when it can be read.
void RecordInput(platform::FileSystem& fs, evidence::JobRecord& record) {
  try {
    record.sha256 = evidence::Sha256OfFile(fs, record.input, &record.size);
  } catch (const platform::IoError&) {
    record.sha256.reset();  // the job's error says why
  }
}

// The facts of a job that has ended; `failure` is what ended it.
evidence::JobRecord RecordJob(Run& run, const Job& job, const std::optional<std::string>& failure,
                              evidence::Partitions found) {
  platform::FileSystem& fs = run.state.fs();
  evidence::JobRecord record;
  record.input = job.input;
  record.kind = platform::ExtensionOf(job.input) == ".hs" ? evidence::InputKind::Hs
                                                          : evidence::InputKind::Image;
  record.output = job.OutputFolder();
  record.partitions = found;
  for (const std::string& warning : run.reporter.Take())
    record.warnings.push_back(fs.ToUtf8(warning));
  LeftFiles left{run.recorded.TakeWritten(), run.notes.Take(), run.state.OutputFolderFor(job.input),
                 record.kind};
  const bool report = run.record != nullptr;
  try {
    record.files = RecordLeftFiles(fs, std::move(left), report);
  } catch (const platform::IoError& e) {
    record.status = evidence::JobStatus::Error;
    record.error = fs.ToUtf8(e.what());
  }
  if (report) RecordInput(fs, record);
  if (failure) {
    record.status = evidence::JobStatus::Error;
    record.error = *failure;
  }
  return record;
}

// "veskar: N files, B bytes written (c N, a N, seem N, dumps N, versions N),
// W warnings, in OUTPUT".
void ShowSummary(std::ostream& err, const evidence::JobSummary& summary, const Job& job) {
  err << "veskar: " << summary.files << " files, " << summary.bytes << " bytes written (c "
      << summary.c << ", a " << summary.a << ", seem " << summary.seem << ", dumps "
      << summary.dumps << ", versions " << summary.versions << "), " << summary.warnings
      << " warnings, in " << TerminalText(job.shownOutput) << '\n';
}

void FinishJob(Run& run, const Job& job, const std::optional<std::string>& failure,
               evidence::Partitions found, std::chrono::steady_clock::time_point started) {
  evidence::JobRecord record = RecordJob(run, job, failure, found);
  const evidence::JobSummary summary = evidence::Summarise(record);
  if (run.trace != nullptr) {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    run.trace->Event(evidence::JsonSummaryEvent(summary, elapsed.count()));
  }
  if (run.listing != nullptr) run.listing->Print(job.file, record.files);
  if (run.summary != nullptr) ShowSummary(*run.summary, summary, job);
  if (run.record != nullptr) run.record->jobs.push_back(std::move(record));
}

int RunJobs(Run& run, const std::vector<Job>& jobs) {
  bool anyError = false;
  for (const Job& job : jobs) {
    const auto started = std::chrono::steady_clock::now();
    run.console.NameJob(job.file, job.shownOutput);
    if (run.trace != nullptr) {
      run.trace->JobStarted(job.input, job.OutputFolder(), std::chrono::system_clock::now());
    }
    evidence::Partitions found;
    const std::optional<std::string> failure = RunJob(run, job, found);
    run.console.FinishLine();
    if (failure) {
      if (run.trace != nullptr) run.trace->JobError(*failure);
      run.console.Error(*failure);
      anyError = true;
    }
    FinishJob(run, job, failure, found, started);
  }
  return ExitStatus(anyError, run.console.warningCount());
}

// The command as typed, arguments joined by spaces, for the DFXML creator.
std::string CommandLine(int argc, const char* const* argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    if (i > 0) line += ' ';
    line += argv[i];
  }
  return line;
}

// Writes the document `make` gives to `path` (nothing when the path is
// empty); false, with the error shown, when it cannot be written.
template <typename Make>
bool WriteDocument(std::ostream& err, const std::string& path, std::string_view what,
                   const Make& make) {
  if (path.empty()) return true;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << make();
  file.close();
  if (!file) {
    err << "veskar: " << TerminalText(path) << ": cannot write the " << what << '\n';
    return false;
  }
  return true;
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
  const bool traceToStdout = args.tracePath == kStdout;
  if (args.list && traceToStdout) {
    return UsageError(err, "--list and --trace - would both write to stdout");
  }

  const auto page =
      args.codepage == "1252" ? platform::CodePage::Windows1252 : platform::CodePage::Utf8;
  // The layer under the recorder turns names into the system's, so it takes
  // the code page before the recorder copies it.
  files->setCodePage(page);
  // Before the trace file is made; the disk's folders, also with --list.
  MarkOccupiedFolders(*files, jobs);
  // Declared before the state, whose file layer reads through it.
  std::optional<Listing> listing;
  if (args.list) {
    listing.emplace(out, jobs.size() > 1);
    files = listing->Layer(std::move(files), args.versions);
  }
  auto recorder = std::make_unique<platform::RecordingFileSystem>(std::move(files));
  platform::RecordingFileSystem& recorded = *recorder;
  app::ProgramState state(std::move(recorder));
  state.options.SaveAll = args.saveAll || args.logs;
  state.options.Verbose = args.logs;
  ApplyOutputLimitOptions(args, state.options);
  state.options.Versions = args.versions;

  std::ofstream traceFile;
  if (!args.tracePath.empty() && !traceToStdout) {
    traceFile.open(args.tracePath, std::ios::binary | std::ios::trunc);
    if (!traceFile) {
      err << "veskar: " << TerminalText(args.tracePath) << ": cannot create the trace file\n";
      return 1;
    }
  }

  // With the trace or the listing on stdout, what would go there goes to
  // stderr, so that stdout holds JSON lines or the listing alone.
  ConsoleReporter console(traceToStdout || listing ? err : out, err, screen, args.quiet,
                          state.fs());
  std::optional<TraceReporter> trace;
  if (traceToStdout) trace.emplace(out, console, state.fs());
  if (traceFile.is_open()) trace.emplace(traceFile, console, state.fs());
  WarningRecorder reporter(trace ? static_cast<app::RunReporter&>(*trace) : console);

  NoteCollector notes;
  std::optional<evidence::RunRecord> record;
  if (!args.reportPath.empty() || !args.dfxmlPath.empty()) {
    record.emplace();
    record->version = VESKAR_VERSION;
    record->commandLine = CommandLine(argc, argv);
    state.notes = &notes;
  }
  Run run{state,
          console,
          trace ? &*trace : nullptr,
          reporter,
          args.force,
          recorded,
          notes,
          args.quiet ? nullptr : &err,
          record ? &*record : nullptr,
          listing ? &*listing : nullptr};
  const int status = RunJobs(run, jobs);
  if (!record) return status;
  const bool written = WriteDocument(err, args.reportPath, "report",
                                     [&] { return evidence::JsonReport(*record); }) &&
                       WriteDocument(err, args.dfxmlPath, "DFXML file",
                                     [&] { return evidence::DfxmlReport(*record); });
  return written ? status : 1;
}

}  // namespace veskar::cli
