#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/base/run_reporter.h"

namespace veskar::testing {

// Records every reporter call as one line, e.g. "status Done", "progress 50",
// "visible 1", "box Parsing complete||information", "warning TEXT".
class RecordingReporter : public app::RunReporter {
 public:
  void ShowStatus(std::string_view text) override {
    calls.push_back("status " + std::string(text));
  }
  void ShowProgress(int percent) override {
    calls.push_back("progress " + std::to_string(percent));
  }
  void SetProgressVisible(bool visible) override {
    calls.push_back(std::string("visible ") + (visible ? "1" : "0"));
  }
  void ShowMessageBox(std::string_view text, std::string_view title,
                      app::MessageIcon icon) override {
    static constexpr const char* kIcons[] = {"none", "information", "warning"};
    calls.push_back("box " + std::string(text) + "|" + std::string(title) + "|" +
                    kIcons[static_cast<int>(icon)]);
  }

  void ShowWarning(std::string_view text) override {
    calls.push_back("warning " + std::string(text));
  }

  // The calls that start with `prefix` (e.g. "status "), prefix removed.
  std::vector<std::string> Only(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const auto& call : calls) {
      if (call.rfind(prefix, 0) == 0) out.push_back(call.substr(prefix.size()));
    }
    return out;
  }

  std::vector<std::string> calls;
};

}  // namespace veskar::testing
