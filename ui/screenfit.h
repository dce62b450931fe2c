// Keeping a top-level window on its screen: its size and place are brought inside the screen's
// available area (without panels and docks), whatever the scale, so that the title, menu and status
// bars are never off screen.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

namespace ScreenFit {

// The frame the window system draws around a window: the window's own once it has been shown,
// otherwise an allowance for a common title bar and border.
QMargins frameMargins(const QWidget *window);

// The client rectangle of a window that wants preferred, placed in available: at most the available
// area less the frame, at least minimum where the area allows, centred when centre is set, otherwise
// at current (client coordinates) moved only as far as needed to keep the frame inside.
QRect fitted(const QRect &available, const QMargins &frame, QSize preferred, QSize minimum, const QRect &current,
             bool centre);

// Centres window on its screen at the preferred size, or smaller when the screen is.
void centre(QWidget *window, QSize preferred);
// Moves and shrinks window, as it stands, into its screen's available area; a window that fits stays.
void keepOnScreen(QWidget *window);

} // namespace ScreenFit
