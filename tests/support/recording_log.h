#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fdiold/log_sink.h"

namespace veskar::testing {

// The log lines of a job: one by one, and byte for byte as the log file
// would hold them.
class RecordingLog : public fdiold::LogSink {
 public:
  void WriteLine(std::string_view line) override {
    lines.emplace_back(line);
    text.append(line);
    text.append("\r\n");
  }
  std::vector<std::string> lines;
  std::string text;
};

}  // namespace veskar::testing
