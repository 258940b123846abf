#pragma once

class QWidget;

namespace veskar::gui {

// Window flags of a fixed-size window with a close box only.
void MakeFixedDialog(QWidget& window, int clientWidth, int clientHeight);

// Puts a top-level window in the middle of the screen it is on.
void CentreOnScreen(QWidget& window);

}  // namespace veskar::gui
