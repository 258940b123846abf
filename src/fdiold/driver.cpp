#include "fdiold/driver.h"

#include <optional>
#include <string>
#include <utility>

#include "app/base/job_output.h"
#include "app/base/progress.h"
#include "fdiold/collection.h"
#include "fdiold/file_writer.h"
#include "fdiold/image_builder.h"
#include "fdiold/log_file.h"
#include "fdiold/seem_files.h"
#include "fdiold/segmentation.h"
#include "platform/io_error.h"

namespace veskar::fdiold {
namespace {

// The log of one phase of a Verbose job; no file at all otherwise.
class PhaseLog {
 public:
  PhaseLog(FdiContext& ctx, const char* name) : ctx_(ctx) {
    if (!ctx.Verbose()) return;
    file_.emplace(ctx.fs(), ctx.OutDir + "/" + name);
    ctx.Log = &*file_;
  }
  ~PhaseLog() {
    if (file_) ctx_.Log = nullptr;
  }
  PhaseLog(const PhaseLog&) = delete;
  PhaseLog& operator=(const PhaseLog&) = delete;

  void Close() {
    if (!file_) return;
    ctx_.Log = nullptr;
    file_->Close();
  }

 private:
  FdiContext& ctx_;
  std::optional<LogFile> file_;
};

void ReleaseChain(TFileChain& chain) {
  TFileChain().swap(chain);
}

// Runs `write`, which writes one file or SEEM record. With KeepGoing, an
// error that leaves the job able to go on is a warning, and the job goes on
// with the next one (app::KeepGoingAfter).
template <typename Write>
void WriteKeepingGoing(FdiContext& ctx, Write write) {
  try {
    write();
  } catch (const platform::IoError& error) {
    if (!app::KeepGoingAfter(ctx.program, ctx.reporter, error)) throw;
  }
}

void ExtractSeems(FdiContext& ctx, CollectedUnits seems) {
  PhaseLog log(ctx, "seemlog.txt");
  ctx.reporter.ShowProgress(0);
  ctx.reporter.ShowStatus("Extracting seems");
  const std::uint32_t records = static_cast<std::uint32_t>(seems.highest) + 1;
  for (std::uint32_t n = 0; n < records && n < seems.chains.size(); ++n) {
    TFileChain& list = seems.chains[n];
    if (list.empty()) continue;
    std::uint16_t instanceCount = 0;
    PrepareDataBlocks(list, instanceCount);
    WriteKeepingGoing(
        ctx, [&] { WriteSeemFile(ctx, list, static_cast<std::uint16_t>(n), instanceCount); });
    ctx.reporter.ShowProgress(app::StepPercent(n, records));
    ReleaseChain(list);
  }
  log.Close();
}

void ExtractFiles(FdiContext& ctx, CollectedUnits files) {
  PhaseLog log(ctx, "filelog.txt");
  ctx.reporter.ShowProgress(0);
  ctx.reporter.ShowStatus("Extracting files");
  ctx.Folders.ResetFolders();
  const std::uint32_t objects = static_cast<std::uint32_t>(files.highest) + 1;
  for (std::uint32_t n = 0; n < objects && n < files.chains.size(); ++n) {
    TFileChain& chain = files.chains[n];
    if (chain.empty()) continue;
    ExtractObject(ctx, static_cast<std::uint16_t>(n), chain);
    ctx.reporter.ShowProgress(app::StepPercent(n, objects));
    ReleaseChain(chain);
  }
  ChainsById().swap(files.chains);
  ctx.Folders.MovePendingFiles(
      [&](const std::string& from, const std::string& to) { ctx.Versions.Moved(from, to); });
  // Every stamp is known now, and every file lies where the job leaves it.
  if (ctx.program.options.Versions) ctx.Versions.WriteAll(ctx.program);
  ctx.Folders.Release();
  ctx.Written.clear();
  ctx.reporter.ShowStatus("Done");
  log.Close();
}

// Writes the file of one run whose headers are not all empty.
void WriteRun(FdiContext& ctx, std::uint16_t object, TFileChain& run, TFileInfo& info) {
  const HeaderReader headers = ctx.headers();
  DropRepeatedHeaders(headers, run);
  StampRuns(headers, run);
  if (!NewestHeader(headers, run, info)) return;
  DropHeaders(run);
  NumberMapsIfAny(run);
  std::uint16_t instanceCount = 0;
  if (!PrepareDataBlocks(run, instanceCount)) return;
  WriteAFile(ctx, run, info, instanceCount, object);
}

}  // namespace

void ExtractObject(FdiContext& ctx, std::uint16_t object, TFileChain& chain) {
  // Counted once: runs end at the last unit the chain held on entry, even
  // when the segmentation deletes units from it.
  const std::size_t unitsAtEntry = chain.size();
  // One index for all runs: each run would otherwise read the headers behind
  // it again.
  ChainIndex index(ctx.headers(), chain);
  std::uint16_t first = 0;
  for (;;) {
    std::uint16_t last = 0;
    TFileInfo info;
    if (!NextFileRun(index, first, last, info)) return;
    if (last < first || last >= chain.size()) return;  // no run the chain can hold
    TFileChain run(chain.begin() + first, chain.begin() + last + 1);
    const ContentStateSet states = RunContentStates(ctx.headers(), run);
    ctx.reporter.ShowStatus("Extracting " + info.Name);
    if ((info.Attr & layout::header::kFolderAttribute) != 0) {
      ctx.Folders.RegisterFolder(info.Folder, info.Name);
    } else {
      ctx.LogLine(std::to_string(object) + " File " + info.Name + " " + std::to_string(first) +
                  " - " + std::to_string(last) + " ");
      WriteKeepingGoing(ctx, [&] {
        if (states == (1u << csEmpty)) {
          NewestHeader(ctx.headers(), run, info);
          WriteEmptyFile(ctx, info, object);
        } else {
          WriteRun(ctx, object, run, info);
        }
      });
    }
    ReleaseChain(run);
    if (last + 1u >= unitsAtEntry) return;
    first = static_cast<std::uint16_t>(last + 1);
  }
}

evidence::PartitionA ExtractPartitionA(app::ProgramState& program, app::RunReporter& reporter,
                                       const std::string& imagePath, platform::FileBytes image,
                                       std::int64_t partitionBegins) {
  FdiContext ctx(program, reporter);
  ctx.OutDir = program.StartJobOutput(imagePath);
  ctx.Folders.SetOutputFolder(ctx.OutDir);

  ctx.Image = BuildImage(reporter, std::move(image), partitionBegins);
  const std::uint16_t blockCount = ctx.Image.BlockCount();
  const evidence::PartitionA found{static_cast<std::uint64_t>(ctx.Image.BlockSize()), blockCount};
  if (ctx.SaveAll()) DumpExtraUnits(ctx, blockCount);
  ExtractSeems(ctx, CollectSeemUnits(ctx, blockCount));

  CollectedUnits files = CollectFileUnits(ctx, blockCount);
  ctx.Written.clear();
  ExtractFiles(ctx, std::move(files));
  ctx.Image.Release();
  return found;
}

}  // namespace veskar::fdiold
