#include "cli/cli.h"

#include <CLI/CLI.hpp>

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
};

int UsageError(std::ostream& err, const std::string& message) {
  err << "veskar: " << message << " (try 'veskar --help')\n";
  return 2;
}

std::string Describe(const std::exception& e) {
  return e.what();
}

}  // namespace

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool terminal) {
  return RunCli(argc, argv, out, err, terminal, std::make_unique<platform::FileSystem>());
}

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool terminal,
           std::unique_ptr<platform::FileSystem> files) {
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

  app::ProgramState state(std::move(files));
  const auto page =
      args.codepage == "1252" ? platform::CodePage::Windows1252 : platform::CodePage::Utf8;
  state.fs().setCodePage(page);
  state.options.SaveAll = args.saveAll || args.verbose;
  state.options.Verbose = args.verbose;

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

  int status = 0;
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
      status = 1;
    }
  }
  return status;
}

}  // namespace veskar::cli
