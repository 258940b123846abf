#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace veskar::gui {

// The About box: product name, version, thanks and copyright.
class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* parent = nullptr);

  QFrame* Panel1;
  QLabel* ProductName;
  QLabel* Label1;
  QLabel* Version;
  QLabel* Copyright;
  QPushButton* OKButton;

  void setVisible(bool visible) override;
};

}  // namespace veskar::gui
