// The version block that the build embeds in the program file (section ".pwversion" of the ELF
// file on Linux), read back from the file without running it.
#pragma once

#include <QByteArray>
#include <QString>

// The raw bytes of the block. Throws AppError with the operating system's error text: the file's
// own open or read error, "Exec format error" for a file that is not a well-formed program file,
// "No data available" for one without the block.
QByteArray readVersionBlock(const QString &programFile);
