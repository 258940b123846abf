#pragma once

#include <QLabel>
#include <QTest>
#include <memory>

#include "fake_dialogs.h"
#include "gui/windows.h"

namespace veskar::gui::testing {

// The main window as the program shows it, with the boxes answered by a fake.
struct Program {
  explicit Program(JobFunction job = {}) : windows(CreateWindows(dialogs, job)) {
    form().show();
    if (!QTest::qWaitForWindowExposed(&form())) qFatal("main window not exposed");
  }
  TSDIAppForm& form() { return *windows.SDIAppForm; }
  QLabel* statusLine() { return form().findChild<QLabel*>("StatusLine"); }
  ScreenRecorder& recorder() {
    if (!recorder_) recorder_ = std::make_unique<ScreenRecorder>(statusLine(), form().ProgressBar1);
    return *recorder_;
  }

  FakeDialogs dialogs;
  ProgramWindows windows;

 private:
  std::unique_ptr<ScreenRecorder> recorder_;
};

}  // namespace veskar::gui::testing
