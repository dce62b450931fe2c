// The window's check of an output path before anything is queued or saved: the path must name its
// folder from the root, since a relative one would only be refused when the answer, already paid
// for, is written.
#pragma once

#include <QString>

namespace OutputPathCheck {

// The warning for the path as typed in an output box (a leading "!" or "+" asks how to write and is
// not part of the path), or an empty text when the path may be used. A path starting with "~/" is
// taken as one inside the home folder.
QString relativePathWarning(const QString &boxText);

} // namespace OutputPathCheck
