#pragma once

#include <QDialog>

class QCheckBox;
class QFrame;
class QPushButton;

namespace veskar::gui {

// The "Operation Mode" dialog. Made once at start-up and kept, so its boxes
// hold whatever the user left in them; the Mode command sets them from the
// options every time it opens the dialog.
class TOKRightDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TOKRightDlg(QWidget* parent = nullptr);

  QFrame* Bevel1;
  QCheckBox* SaveSet;
  QCheckBox* VerbSet;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  void setVisible(bool visible) override;

 public slots:
  // Logging is only offered together with the raw dumps it describes.
  void SaveSetClick();
};

}  // namespace veskar::gui
