#pragma once

#include <ostream>
#include <string>

#include "app/base/run_reporter.h"
#include "platform/code_page.h"

namespace veskar::cli {

// Writes one JSON object per line for every reporter call, in order, then
// passes the call on.
class TraceReporter : public app::RunReporter {
 public:
  TraceReporter(std::ostream& trace, app::RunReporter& next, platform::CodePage page);

  void ShowStatus(std::string_view text) override;
  void ShowProgress(int percent) override;
  void SetProgressVisible(bool visible) override;
  void ShowMessageBox(std::string_view text, std::string_view title,
                      app::MessageIcon icon) override;
  void ShowWarning(std::string_view text) override;
  // A job that ended with an error (text already UTF-8).
  void JobError(std::string_view text);

 private:
  std::string Quote(std::string_view codePageText) const;

  std::ostream& trace_;
  app::RunReporter& next_;
  platform::CodePage page_;
};

// `text` (UTF-8) as a JSON string literal.
std::string JsonString(std::string_view text);

}  // namespace veskar::cli
