/*
 * Wraps another RunReporter: each call writes one JSON object as a line to the trace stream and
 * then passes the call on to the next reporter. JobStarted, JobError and Event only write to the
 * trace and pass nothing on. Reporter texts are in the program's code page and are turned into
 * UTF-8 before quoting. Job paths and errors are already UTF-8 and are quoted directly. Boxes,
 * warnings and job lines are flushed at once, while status and progress lines are left buffered.
 */
#include "cli/trace_reporter.h"

#include <ctime>

#include "cli/printable.h"

namespace veskar::cli {

std::string IsoUtcTime(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  // gmtime_r fills the caller's tm rather than a shared static one.
  gmtime_r(&seconds, &utc);
  char text[32];
  // The format yields 20 characters plus the terminator, well within the 32-byte buffer.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

TraceReporter::TraceReporter(std::ostream& trace, app::RunReporter& next,
                             const platform::FileSystem& texts)
    : trace_(trace), next_(next), texts_(texts) {}

std::string TraceReporter::Quote(std::string_view codePageText) const {
  // Converting first keeps the trace valid UTF-8 whatever code page the program's texts use.
  return JsonString(texts_.ToUtf8(codePageText));
}

void TraceReporter::ShowStatus(std::string_view text) {
  trace_ << "{\"status\": " << Quote(text) << "}\n";
  next_.ShowStatus(text);
}

void TraceReporter::ShowProgress(int percent) {
  trace_ << "{\"progress\": " << percent << "}\n";
  next_.ShowProgress(percent);
}

void TraceReporter::SetProgressVisible(bool visible) {
  trace_ << "{\"progress_visible\": " << (visible ? "true" : "false") << "}\n";
  next_.SetProgressVisible(visible);
}

void TraceReporter::ShowMessageBox(std::string_view text, std::string_view title,
                                   app::MessageIcon icon) {
  TraceBox(text, title, icon);
  next_.ShowMessageBox(text, title, icon);
}

// The trace keeps the box as the window shows it; the reason goes on only.
void TraceReporter::ShowFileError(std::string_view path, std::string_view title,
                                  app::MessageIcon icon, std::string_view reason) {
  TraceBox(path, title, icon);
  next_.ShowFileError(path, title, icon, reason);
}

void TraceReporter::TraceBox(std::string_view text, std::string_view title, app::MessageIcon icon) {
  // Indexed by MessageIcon's integer value, so the names follow the order of the enum's values.
  static constexpr const char* kIcons[] = {"none", "information", "warning"};
  trace_ << "{\"message\": " << Quote(text) << ", \"title\": " << Quote(title) << ", \"icon\": \""
         << kIcons[static_cast<int>(icon)] << "\"}\n";
  // Flushed before the next reporter shows the box.
  trace_.flush();
}

void TraceReporter::JobStarted(std::string_view input, std::string_view output,
                               std::chrono::system_clock::time_point started) {
  // The input and output are UTF-8 already, so they skip Quote's code-page conversion.
  trace_ << "{\"job\": {\"input\": " << JsonString(input) << ", \"output\": " << JsonString(output)
         << ", \"started\": \"" << IsoUtcTime(started) << "\"}}\n";
  trace_.flush();
}

void TraceReporter::ShowWarning(std::string_view text) {
  trace_ << "{\"warning\": " << Quote(text) << "}\n";
  trace_.flush();
  next_.ShowWarning(text);
}

void TraceReporter::JobError(std::string_view text) {
  // UTF-8 already, so it is not converted. The error goes to the trace only.
  trace_ << "{\"error\": " << JsonString(text) << "}\n";
  trace_.flush();
}

void TraceReporter::Event(std::string_view json) {
  // Written unquoted as given: one JSON object with no newline of its own keeps the trace one
  // object per line.
  trace_ << json << '\n';
  trace_.flush();
}

}  // namespace veskar::cli
