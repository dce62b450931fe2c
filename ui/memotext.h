// The text of a multi-line prompt box as the program hands it on and stores it.
#pragma once

#include <QString>

class QPlainTextEdit;

// Every line break as CR LF and every other character as typed: the box's own plain-text export
// would turn non-breaking spaces into blanks and end lines with a bare LF.
QString memoText(const QPlainTextEdit *memo);

// Makes a box for a few lines of text (system instructions) as high as that many lines, scrolling
// beyond them.
void fitLines(QPlainTextEdit *memo, int lines);
