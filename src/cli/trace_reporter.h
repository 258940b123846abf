#pragma once

#include <chrono>
#include <ostream>
#include <string>

#include "app/base/run_reporter.h"
#include "platform/file_system.h"

namespace veskar::cli {

// Writes one JSON object per line for every reporter call, in order, then
// passes the call on.
class TraceReporter : public app::RunReporter {
 public:
  TraceReporter(std::ostream& trace, app::RunReporter& next, const platform::FileSystem& texts);

  void ShowStatus(std::string_view text) override;
  void ShowProgress(int percent) override;
  void SetProgressVisible(bool visible) override;
  void ShowMessageBox(std::string_view text, std::string_view title,
                      app::MessageIcon icon) override;
  // Traced as the box it is, without the reason.
  void ShowFileError(std::string_view path, std::string_view title, app::MessageIcon icon,
                     std::string_view reason) override;
  void ShowWarning(std::string_view text) override;
  // A job starts: its FILE and output folder (UTF-8) and when it started.
  void JobStarted(std::string_view input, std::string_view output,
                  std::chrono::system_clock::time_point started);
  // A job that ended with an error (text already UTF-8).
  void JobError(std::string_view text);
  // A line the caller made whole (one JSON object), such as a job's summary.
  void Event(std::string_view json);

 private:
  std::string Quote(std::string_view codePageText) const;
  void TraceBox(std::string_view text, std::string_view title, app::MessageIcon icon);

  std::ostream& trace_;
  app::RunReporter& next_;
  // Converts the program's texts to UTF-8.
  const platform::FileSystem& texts_;
};

// A moment as ISO 8601 in UTC to the second, e.g. "2026-12-17T11:51:06Z".
std::string IsoUtcTime(std::chrono::system_clock::time_point time);

}  // namespace veskar::cli
