#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/base/file_notes.h"
#include "app/base/run_reporter.h"
#include "evidence/job_record.h"
#include "platform/file_system.h"

namespace veskar::cli {

// The notes a job's extractors give of the files they write, by path.
class NoteCollector final : public app::FileNotes {
 public:
  void Note(const std::string& path, app::FileNote note) override {
    notes_[path] = std::move(note);
  }
  std::map<std::string, app::FileNote> Take() { return std::exchange(notes_, {}); }

 private:
  std::map<std::string, app::FileNote> notes_;
};

// Passes every call on and keeps the texts of the warnings (in the program's
// code page), for the report of the job.
class WarningRecorder final : public app::RunReporter {
 public:
  explicit WarningRecorder(app::RunReporter& next) : next_(next) {}

  void ShowStatus(std::string_view text) override { next_.ShowStatus(text); }
  void ShowProgress(int percent) override { next_.ShowProgress(percent); }
  void SetProgressVisible(bool visible) override { next_.SetProgressVisible(visible); }
  // A message box that is not for information ("Parsing complete") is a
  // per-file report: a warning of the job, as the console counts it, written
  // "TITLE: TEXT[: REASON]".
  void ShowMessageBox(std::string_view text, std::string_view title,
                      app::MessageIcon icon) override {
    if (icon != app::MessageIcon::Information) Keep(text, title, {});
    next_.ShowMessageBox(text, title, icon);
  }
  void ShowFileError(std::string_view path, std::string_view title, app::MessageIcon icon,
                     std::string_view reason) override {
    Keep(path, title, reason);
    next_.ShowFileError(path, title, icon, reason);
  }
  void ShowWarning(std::string_view text) override {
    warnings_.emplace_back(text);
    next_.ShowWarning(text);
  }
  std::vector<std::string> Take() { return std::exchange(warnings_, {}); }

 private:
  void Keep(std::string_view text, std::string_view title, std::string_view reason) {
    std::string warning(title);
    if (!warning.empty()) warning += ": ";
    warning += text;
    if (!reason.empty()) warning.append(": ").append(reason);
    warnings_.push_back(std::move(warning));
  }

  app::RunReporter& next_;
  std::vector<std::string> warnings_;
};

// What is known of the files a job left.
struct LeftFiles {
  // Each file's path now and the path it was written at, as the job held them.
  std::map<std::string, std::string> written;
  // The notes by the path a file was written at.
  std::map<std::string, app::FileNote> notes;
  std::string outputFolder;  // as the job held it
  evidence::InputKind kind = evidence::InputKind::Image;
};

// One record per file left, sorted by path: path relative to the output
// folder (UTF-8, "/"), size read back through `fs`, SHA-256 when `hash`,
// source and runs from the file's note. A file without a note is a log by
// its name ("seemlog.txt", "filelog.txt"), a ".hs" job's file, or else by
// the partition folder it lies in ("c", "a"), or a raw dump.
std::vector<evidence::FileRecord> RecordLeftFiles(platform::FileSystem& fs, LeftFiles left,
                                                  bool hash);

}  // namespace veskar::cli
