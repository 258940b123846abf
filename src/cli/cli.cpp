#include "cli/cli.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "app/process_file.h"
#include "cli/console_reporter.h"
#include "cli/trace_reporter.h"
#include "platform/io_error.h"
#include "platform/output_budget.h"
#include "platform/paths.h"

namespace veskar::cli {
namespace {

constexpr const char* kVersion = "Veskar 0.4";

struct Arguments {
  std::vector<std::string> files;
  bool saveAll = false;
  bool verbose = false;
  std::string codepage = "utf8";
  std::string outputDir;
  std::string tracePath;
  bool quiet = false;
  std::string maxOutput;
  bool keepGoing = false;
};

int UsageError(std::ostream& err, const std::string& message) {
  err << "veskar: " << message << " (try 'veskar --help')\n";
  return 2;
}

std::string Describe(const std::exception& e) {
  return e.what();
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

// 1 when a job ended with an error, else 3 when a job gave warnings, else 0.
int ExitStatus(bool anyError, int warnings) {
  if (anyError) return 1;
  return warnings > 0 ? 3 : 0;
}

}  // namespace

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool terminal) {
  Arguments args;
  CLI::App app{
      "Unpacks the user file systems of a phone from a flash image, or converts a "
      ".hs dump. Output goes beside each FILE unless -o is given.",
      "veskar"};
  app.set_version_flag("--version", kVersion);
  app.add_option("FILE", args.files, "Image (.smg, .bin, ...) or .hs dump; one job each")
      ->required();
  app.add_flag("-s,--save-all", args.saveAll, "Also dump the raw data of every unit");
  app.add_flag("-v,--verbose", args.verbose, "Write the assembly logs (implies --save-all)");
  app.add_option("--codepage", args.codepage, "Code page of names: utf8 or 1252")
      ->check(CLI::IsMember({"utf8", "1252"}));
  app.add_option("-o,--output", args.outputDir, "Write everything below DIR")->type_name("DIR");
  app.add_option("--trace", args.tracePath,
                 "Write every status, progress and message as JSON lines")
      ->type_name("FILE");
  app.add_flag("-q,--quiet", args.quiet, "Show only warnings and errors");
  AddOutputLimitOptions(app, args);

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

  app::ProgramState state;
  const auto page =
      args.codepage == "1252" ? platform::CodePage::Windows1252 : platform::CodePage::Utf8;
  state.fs().setCodePage(page);
  state.options.SaveAll = args.saveAll || args.verbose;
  state.options.Verbose = args.verbose;
  ApplyOutputLimitOptions(args, state.options);

  if (!args.outputDir.empty()) {
    const std::string dir = platform::AbsoluteNormalPath(args.outputDir);
    state.options.OutputDir = platform::Utf8ToCodePage(dir, page);
    if (!state.fs().CreateFolderTree(state.options.OutputDir)) {
      err << "veskar: " << dir << ": cannot create the output folder\n";
      return 1;
    }
  }

  std::ofstream traceFile;
  if (!args.tracePath.empty()) {
    traceFile.open(args.tracePath, std::ios::binary | std::ios::trunc);
    if (!traceFile) {
      err << "veskar: " << args.tracePath << ": cannot create the trace file\n";
      return 1;
    }
  }

  ConsoleReporter console(out, err, terminal, args.quiet, page);
  std::optional<TraceReporter> trace;
  if (traceFile.is_open()) trace.emplace(traceFile, console, page);
  app::RunReporter& reporter = trace ? static_cast<app::RunReporter&>(*trace) : console;

  bool anyError = false;
  for (const std::string& file : args.files) {
    const std::string path = platform::Utf8ToCodePage(platform::AbsoluteNormalPath(file), page);
    std::string failure;
    try {
      app::ProcessFile(state, reporter, path);
    } catch (const platform::IoError& e) {
      failure = Describe(e);
    } catch (const std::bad_alloc&) {
      failure = platform::CodePageToUtf8(path, page) + ": out of memory";
    }
    console.FinishLine();
    if (!failure.empty()) {
      const std::string text = platform::CodePageToUtf8(failure, page);
      if (trace) trace->JobError(text);
      err << "veskar: " << text << '\n' << std::flush;
      anyError = true;
    }
  }
  return ExitStatus(anyError, console.warningCount());
}

}  // namespace veskar::cli
