#include "cli/console_reporter.h"

#include "cli/printable.h"

namespace veskar::cli {
namespace {
constexpr int kBarWidth = 24;
constexpr int kDefaultColumns = 80;
// At most 20 redraws a second: a job shows thousands of statuses a second,
// and a terminal that draws each one slows the job down.
constexpr std::chrono::milliseconds kRedrawInterval{50};

std::string ProgressBar(int percent) {
  const int filled = percent * kBarWidth / 100;
  return " [" + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "] " +
         std::to_string(percent) + '%';
}

}  // namespace

ConsoleReporter::ConsoleReporter(std::ostream& out, std::ostream& err, Screen screen, bool quiet,
                                 const platform::FileSystem& texts)
    : out_(out), err_(err), screen_(std::move(screen)), quiet_(quiet), texts_(texts) {
  if (!screen_.clock) screen_.clock = std::chrono::steady_clock::now;
}

void ConsoleReporter::ShowStatus(std::string_view text) {
  status_ = TerminalText(texts_.ToUtf8(text));
  if (quiet_) return;
  if (screen_.terminal) {
    RequestRedraw();
  } else {
    err_ << status_ << '\n' << std::flush;
  }
}

void ConsoleReporter::ShowProgress(int percent) {
  if (percent == percent_) return;
  percent_ = percent;
  if (!quiet_ && screen_.terminal && barVisible_) RequestRedraw();
}

void ConsoleReporter::SetProgressVisible(bool visible) {
  barVisible_ = visible;
  if (!quiet_ && screen_.terminal) RequestRedraw();
}

void ConsoleReporter::ShowMessageBox(std::string_view text, std::string_view title,
                                     app::MessageIcon icon) {
  if (icon != app::MessageIcon::Information) {
    PrintBox(text, title, {});
    return;
  }
  FinishLine();
  if (!quiet_) out_ << TerminalText(texts_.ToUtf8(text)) << '\n' << std::flush;
}

void ConsoleReporter::ShowFileError(std::string_view path, std::string_view title,
                                    app::MessageIcon icon, std::string_view reason) {
  static_cast<void>(icon);
  PrintBox(path, title, reason);
}

void ConsoleReporter::PrintBox(std::string_view text, std::string_view title,
                               std::string_view reason) {
  FinishLine();
  ++warnings_;
  err_ << "veskar: warning: ";
  if (!title.empty()) err_ << TerminalText(texts_.ToUtf8(title)) << ": ";
  err_ << TerminalText(texts_.ToUtf8(text));
  if (!reason.empty()) err_ << ": " << TerminalText(texts_.ToUtf8(reason));
  err_ << '\n' << std::flush;
}

void ConsoleReporter::NameJob(std::string_view file, std::string_view output) {
  if (quiet_ || !screen_.terminal) return;
  FinishLine();
  err_ << "veskar: " << TerminalText(file) << " -> " << TerminalText(output) << '\n' << std::flush;
}

void ConsoleReporter::Error(std::string_view text) {
  FinishLine();
  err_ << "veskar: " << TerminalText(text) << '\n' << std::flush;
}

void ConsoleReporter::ShowWarning(std::string_view text) {
  FinishLine();
  ++warnings_;
  err_ << "veskar: warning: " << TerminalText(texts_.ToUtf8(text)) << '\n' << std::flush;
}

void ConsoleReporter::FinishLine() {
  if (!lineShown_) return;
  err_ << "\r\x1b[K" << std::flush;
  lineShown_ = false;
}

// A change that comes within the interval is drawn by the first call after
// it: the job runs on this thread, so there is nothing to draw it later.
void ConsoleReporter::RequestRedraw() {
  const auto now = screen_.clock();
  if (redrawn_ && now - lastRedraw_ < kRedrawInterval) return;
  redrawn_ = true;
  lastRedraw_ = now;
  Redraw();
}

int ConsoleReporter::Columns() const {
  const int columns = screen_.columns ? screen_.columns() : 0;
  return columns > 0 ? columns : kDefaultColumns;
}

// The line keeps its last column free: a terminal that wraps on it would
// leave the next redraw on a line of its own.
void ConsoleReporter::Redraw() {
  const std::size_t room = static_cast<std::size_t>(Columns() - 1);
  const std::string bar = barVisible_ ? ProgressBar(percent_) : std::string();
  err_ << '\r';
  if (bar.size() <= room) {
    err_ << FitToColumns(status_, room - bar.size()) << bar;
  } else {
    err_ << FitToColumns(status_, room);
  }
  err_ << "\x1b[K" << std::flush;
  lineShown_ = true;
}

}  // namespace veskar::cli
