#include "cli/trace_reporter.h"

#include <cstdio>

namespace veskar::cli {

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (u < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

TraceReporter::TraceReporter(std::ostream& trace, app::RunReporter& next, platform::CodePage page)
    : trace_(trace), next_(next), page_(page) {}

std::string TraceReporter::Quote(std::string_view codePageText) const {
  return JsonString(platform::CodePageToUtf8(codePageText, page_));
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
  static constexpr const char* kIcons[] = {"none", "information", "warning"};
  trace_ << "{\"message\": " << Quote(text) << ", \"title\": " << Quote(title) << ", \"icon\": \""
         << kIcons[static_cast<int>(icon)] << "\"}\n";
  trace_.flush();
  next_.ShowMessageBox(text, title, icon);
}

void TraceReporter::ShowWarning(std::string_view text) {
  trace_ << "{\"warning\": " << Quote(text) << "}\n";
  trace_.flush();
  next_.ShowWarning(text);
}

void TraceReporter::JobError(std::string_view text) {
  trace_ << "{\"error\": " << JsonString(text) << "}\n";
  trace_.flush();
}

}  // namespace veskar::cli
