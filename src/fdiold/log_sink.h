#pragma once

#include <string_view>

namespace veskar::fdiold {

// Where log lines go: the job's log file, or a recorder in tests.
class LogSink {
 public:
  virtual ~LogSink() = default;
  // Writes the text, then CR LF, then flushes; raises IoError on failure.
  virtual void WriteLine(std::string_view text) = 0;
};

// The log as a stage sees it: lines reach the sink while a Verbose job's log
// is open, and go nowhere otherwise.
class JobLog {
 public:
  JobLog() = default;
  explicit JobLog(LogSink* sink) : sink_(sink) {}

  void Line(std::string_view text) const {
    if (sink_ != nullptr) sink_->WriteLine(text);
  }

 private:
  LogSink* sink_ = nullptr;
};

}  // namespace veskar::fdiold
