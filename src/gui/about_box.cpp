/*
 * Builds the About dialog: a fixed 298 by 208 dialog with a sunken panel holding four centred
 * labels, plus an OK button that accepts. Each label starts at a fixed rectangle, and FitText then
 * widens it when its text is wider than that place. The dialog's small black font is passed down
 * to every child, and the product name overrides it with a larger red bold font. setVisible
 * centres the dialog when it goes from hidden to shown and gives OK the focus.
 */
#include "gui/about_box.h"

#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include "gui/window_placement.h"
#include "version.h"

namespace veskar::gui {
namespace {

// The label is a child of the panel, so Qt owns and deletes it with the panel.
QLabel* AddLabel(QWidget* panel, const char* name, const QString& text, QRect place) {
  auto* label = new QLabel(text, panel);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignCenter);
  label->setGeometry(place);
  return label;
}

// The places were drawn for a narrower font than most systems have: a label
// whose text does not fit grows to both sides around its centre, so that the
// lines stay centred in the panel and are never cut.
void FitText(QLabel* label) {
  const int needed = label->fontMetrics().horizontalAdvance(label->text());
  if (needed <= label->width()) return;
  QRect place = label->geometry();
  const int centre = place.left() + place.width() / 2;
  // With left 48 and width 193 the centre is 144; a need of 201 gives left 43 (144 - 101) and
  // width 201, so an odd extra pixel goes to the left.
  place.setLeft(centre - (needed + 1) / 2);
  place.setWidth(needed);
  label->setGeometry(place);
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName("AboutBox");
  setWindowTitle("About");
  MakeFixedDialog(*this, 298, 208);

  QFont small = font();
  small.setPixelSize(11);
  setFont(small);
  QPalette black = palette();
  black.setColor(QPalette::WindowText, Qt::black);
  setPalette(black);

  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setGeometry(8, 8, 281, 161);

  ProductName = AddLabel(Panel1, "ProductName", "Veskar", QRect(48, 24, 193, 25));
  QFont title = small;
  title.setFamilies({"Tahoma", "DejaVu Sans"});
  title.setPixelSize(21);
  title.setBold(true);
  ProductName->setFont(title);
  QPalette red = ProductName->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  ProductName->setPalette(red);

  Label1 = AddLabel(Panel1, "Label1", "Thanks to all who tested it on damaged phones",
                    QRect(32, 64, 225, 13));
  Version = AddLabel(Panel1, "Version", "Version " VESKAR_VERSION, QRect(104, 88, 53, 13));
  Copyright = AddLabel(Panel1, "Copyright", "Copyright (C) 2026 the Veskar developers",
                       QRect(56, 112, 144, 13));
  // This must run after the fonts are set, because FitText measures with each label's own font,
  // such as ProductName's 21-pixel bold title.
  for (QLabel* label : {ProductName, Label1, Version, Copyright}) FitText(label);

  OKButton = new QPushButton("OK", this);
  OKButton->setObjectName("OKButton");
  OKButton->setGeometry(112, 178, 65, 23);
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::setVisible(bool visible) {
  // The dialog is centred only on the change from hidden to shown, so calling show again while it
  // is open does not move it.
  if (visible && !isVisible()) CentreOnScreen(*this);
  QDialog::setVisible(visible);
  if (visible) OKButton->setFocus();
}

}  // namespace veskar::gui
