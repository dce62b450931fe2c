// The "system ANSI code page" of files written by older tools: Windows-1252 on every platform.
#pragma once

#include <QByteArrayView>
#include <QString>

// Every byte maps to one character; bytes that Windows-1252 leaves undefined map to the C1 control of
// the same value, as the Windows conversion does.
QString decodeAnsi(QByteArrayView bytes);
