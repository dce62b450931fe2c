// Drop-down menus opened by a button: a click on the button while its menu is open closes the
// menu and must not open it again at once.
#pragma once

class QAbstractButton;
class QMenu;

// Shows menu at the button's lower-left corner, unless this very pair was closed less than 100 ms ago;
// such a request only forgets the pair.
void PopupBelowButton(QAbstractButton *button, QMenu *menu);
