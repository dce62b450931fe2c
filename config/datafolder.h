// Where the program keeps its files: beside the program when that folder is writable (portable
// use), otherwise in the user's data folder under the company and product names.
#pragma once

#include <QString>

// Creates a probe file of a name of its own ("chk.<unique>.tmp") exclusively and removes it at once:
// whatever else is in the folder, or being probed there at the same moment, the answer is the same.
bool IsFolderWritable(const QString &folder);

// Throws AppError naming the first of the data files that is there but is a FIFO, a socket or a device
// (after links): a program reading it would wait for a writer or read without end.
void RequireUsableDataFiles(const QString &dataFolder);

// Always ends in "/". Both levels of the per-user folder are created when missing, readable by the
// user alone (failures silent).
QString ChooseDataFolder(const QString &programFolder, const QString &companyName, const QString &productName);
