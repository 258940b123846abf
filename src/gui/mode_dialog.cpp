#include "gui/mode_dialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QPushButton>

#include "gui/window_placement.h"

namespace veskar::gui {

TOKRightDlg::TOKRightDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("OKRightDlg");
  setWindowTitle("Operation Mode");
  MakeFixedDialog(*this, 244, 159);

  Bevel1 = new QFrame(this);
  Bevel1->setObjectName("Bevel1");
  Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  Bevel1->setGeometry(8, 8, 225, 97);

  SaveSet = new QCheckBox("Save all data", this);
  SaveSet->setObjectName("SaveSet");
  SaveSet->setToolTip("All flex data will be stored to disk");
  SaveSet->setGeometry(24, 32, 201, 17);

  VerbSet = new QCheckBox("Verbose (enable logging)", this);
  VerbSet->setObjectName("VerbSet");
  VerbSet->setToolTip("File assembly process will be logged");
  VerbSet->setGeometry(24, 64, 193, 17);
  VerbSet->setEnabled(false);

  OKBtn = new QPushButton("OK", this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setGeometry(20, 120, 75, 25);
  OKBtn->setDefault(true);

  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setObjectName("CancelBtn");
  CancelBtn->setGeometry(140, 120, 75, 25);

  // Esc rejects a QDialog by itself, which is the Cancel button's result.
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // toggled, not clicked: a change made by the program must update the
  // Verbose box the same way a click does.
  connect(SaveSet, &QCheckBox::toggled, this, &TOKRightDlg::SaveSetClick);
}

void TOKRightDlg::setVisible(bool visible) {
  if (visible && !isVisible()) CentreOnScreen(*this);
  QDialog::setVisible(visible);
}

void TOKRightDlg::SaveSetClick() {
  if (SaveSet->isChecked()) {
    VerbSet->setEnabled(true);
  } else {
    VerbSet->setChecked(false);
    VerbSet->setEnabled(false);
  }
}

}  // namespace veskar::gui
