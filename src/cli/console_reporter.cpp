#include "cli/console_reporter.h"

namespace veskar::cli {
namespace {
constexpr int kBarWidth = 24;
constexpr std::size_t kStatusWidth = 48;
}  // namespace

ConsoleReporter::ConsoleReporter(std::ostream& out, std::ostream& err, bool terminal, bool quiet,
                                 platform::CodePage page)
    : out_(out), err_(err), terminal_(terminal), quiet_(quiet), page_(page) {}

void ConsoleReporter::ShowStatus(std::string_view text) {
  status_ = platform::CodePageToUtf8(text, page_);
  if (quiet_) return;
  if (terminal_) {
    Redraw();
  } else {
    err_ << status_ << '\n' << std::flush;
  }
}

void ConsoleReporter::ShowProgress(int percent) {
  if (percent == percent_) return;
  percent_ = percent;
  if (!quiet_ && terminal_ && barVisible_) Redraw();
}

void ConsoleReporter::SetProgressVisible(bool visible) {
  barVisible_ = visible;
  if (!quiet_ && terminal_) Redraw();
}

void ConsoleReporter::ShowMessageBox(std::string_view text, std::string_view title,
                                     app::MessageIcon icon) {
  FinishLine();
  const std::string shown = platform::CodePageToUtf8(text, page_);
  if (icon == app::MessageIcon::Information) {
    if (!quiet_) out_ << shown << '\n' << std::flush;
    return;
  }
  ++warnings_;
  err_ << "veskar: warning: ";
  if (!title.empty()) err_ << platform::CodePageToUtf8(title, page_) << ": ";
  err_ << shown << '\n' << std::flush;
}

void ConsoleReporter::ShowWarning(std::string_view text) {
  FinishLine();
  ++warnings_;
  err_ << "veskar: warning: " << platform::CodePageToUtf8(text, page_) << '\n' << std::flush;
}

void ConsoleReporter::FinishLine() {
  if (!lineShown_) return;
  err_ << "\r\x1b[K" << std::flush;
  lineShown_ = false;
}

void ConsoleReporter::Redraw() {
  std::string status = status_;
  if (status.size() > kStatusWidth) status = status.substr(0, kStatusWidth - 3) + "...";
  err_ << '\r' << status;
  if (barVisible_) {
    const int filled = percent_ * kBarWidth / 100;
    err_ << " [" << std::string(static_cast<std::size_t>(filled), '#')
         << std::string(static_cast<std::size_t>(kBarWidth - filled), '.') << "] " << percent_
         << '%';
  }
  err_ << "\x1b[K" << std::flush;
  lineShown_ = true;
}

}  // namespace veskar::cli
