#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "evidence/job_record.h"
#include "platform/file_system.h"
#include "platform/memory_file_system.h"

namespace veskar::cli {

// --list: every job runs as it would, but on a file layer that keeps names
// and sizes only and reads the job's input from the disk, so nothing is
// written and no folder is made; what the job left is then printed, one
// "SIZE<TAB>PATH" line per file.
class Listing {
 public:
  // `headers`: each job's lines follow a "==> FILE <==" line, and a blank
  // line parts the jobs (as head(1) parts files), for a run of several FILEs.
  Listing(std::ostream& out, bool headers) : out_(out), headers_(headers) {}

  // The layer the jobs run on instead of `disk`, which it keeps and reads
  // the inputs from; it takes the disk's code page. `keepBytes`: the files
  // keep their bytes in memory, for jobs that read back what they wrote
  // (--versions compares a replaced file's content with its versions).
  std::unique_ptr<platform::FileSystem> Layer(std::unique_ptr<platform::FileSystem> disk,
                                              bool keepBytes);
  // The job's output folder, and the folders and files below it, are there
  // in memory when the disk has them, so that the job finds them as on the
  // disk (the input's folder is never made); a file of the disk is known by
  // its size, and reading it reads the disk.
  void MirrorFolder(const std::string& folder);
  // The files a job left (`file` as given on the command line), sorted by
  // path: "SIZE<TAB>PATH", PATH relative to the output folder with "/"
  // between names and shown through TerminalText.
  void Print(std::string_view file, const std::vector<evidence::FileRecord>& files);

 private:
  std::ostream& out_;
  bool headers_;
  bool printed_ = false;
  std::unique_ptr<platform::FileSystem> disk_;
  platform::MemoryFileSystem* memory_ = nullptr;
};

}  // namespace veskar::cli
