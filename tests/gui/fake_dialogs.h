#pragma once

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <optional>

#include "gui/dialog_service.h"

namespace veskar::gui::testing {

inline QString IconName(app::MessageIcon icon) {
  switch (icon) {
    case app::MessageIcon::Information:
      return "information";
    case app::MessageIcon::Warning:
      return "warning";
    case app::MessageIcon::None:
      break;
  }
  return "none";
}

// Answers the open dialog from a queue (cancel when it is empty) and writes
// down every box instead of showing it, so that no test waits for a click.
class FakeDialogs : public DialogService {
 public:
  std::optional<QString> RunOpenDialog(QFileDialog& dialog) override {
    ++openDialogRuns;
    lastOpenDialog = &dialog;
    if (whileOpen) whileOpen(dialog);
    if (answers.empty()) return std::nullopt;
    QString answer = answers.front();
    answers.pop_front();
    return answer;
  }

  void ShowMessage(QWidget* owner, const QString& text, const QString& title,
                   app::MessageIcon icon) override {
    lastOwner = owner;
    boxes << text + "|" + title + "|" + IconName(icon);
  }

  void ShowError(QWidget* owner, const QString& text) override {
    lastOwner = owner;
    errors << text;
  }

  // What the user does in the open dialog before it closes.
  std::function<void(QFileDialog&)> whileOpen;
  std::deque<QString> answers;
  int openDialogRuns = 0;
  QFileDialog* lastOpenDialog = nullptr;
  QWidget* lastOwner = nullptr;
  QStringList boxes;
  QStringList errors;
};

// Writes down what actually reached the screen: the status line's text each
// time it is painted, the progress bar's value each time it is painted, and
// when the bar is shown or hidden. Repeats of the same entry are dropped.
class ScreenRecorder : public QObject {
 public:
  ScreenRecorder(QLabel* statusLine, QProgressBar* bar) : statusLine_(statusLine), bar_(bar) {
    statusLine_->installEventFilter(this);
    bar_->installEventFilter(this);
  }

  QStringList Only(const QString& prefix) const {
    QStringList out;
    for (const QString& entry : entries) {
      if (entry.startsWith(prefix)) out << entry.mid(prefix.size());
    }
    return out;
  }

  QStringList entries;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == statusLine_ && event->type() == QEvent::Paint) {
      Add("status " + statusLine_->text());
    } else if (watched == bar_ && event->type() == QEvent::Paint) {
      Add("progress " + QString::number(bar_->value()));
    } else if (watched == bar_ && event->type() == QEvent::Show) {
      Add("bar shown");
    } else if (watched == bar_ && event->type() == QEvent::Hide) {
      Add("bar hidden");
    }
    return false;
  }

 private:
  void Add(const QString& entry) {
    if (entries.isEmpty() || entries.last() != entry) entries << entry;
  }

  QLabel* statusLine_;
  QProgressBar* bar_;
};

// Runs `act` on the next modal window once it is up (inside its exec()).
inline void WhenModalOpens(std::function<void(QWidget*)> act, int triesLeft = 200) {
  QTimer::singleShot(5, [act = std::move(act), triesLeft]() mutable {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      act(modal);
    } else if (triesLeft > 0) {
      WhenModalOpens(std::move(act), triesLeft - 1);
    }
  });
}

}  // namespace veskar::gui::testing
