#pragma once

#include <optional>
#include <string>
#include <vector>

#include "evidence/job_record.h"

namespace veskar::app {

// What an extractor says of a file it has just written, for the report of
// the job: where the file comes from and which bytes of the input file it
// copied, in file order (zero padding and bytes read outside the input have
// no run).
struct FileNote {
  evidence::FileSource source = evidence::FileSource::C;
  std::optional<evidence::AOrigin> origin;
  std::vector<evidence::ByteRun> runs;
};

// Collects the notes of a job. Only a job whose report is asked for has one
// (ProgramState::notes); extractors compute runs only then.
class FileNotes {
 public:
  virtual ~FileNotes() = default;
  // `path` is the full path the file was written at, as the extractors hold
  // it; a later note for the same path replaces the earlier one.
  virtual void Note(const std::string& path, FileNote note) = 0;
};

}  // namespace veskar::app
