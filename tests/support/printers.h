// How GoogleTest shows the program's values in a failed expectation: texts as text, statuses as their
// words, rather than as arrays of bytes. Every test file is compiled with this header first (the
// test programs' -include), so that each value prints the same way in every file.
#pragma once

#include "ai/runstatus.h"

#include <ostream>
#include <QByteArray>
#include <QString>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << '"' << bytes.toStdString() << '"';
}

inline void PrintTo(RunStatus status, std::ostream *out)
{
    *out << runStatusWord(status).toStdString();
}
