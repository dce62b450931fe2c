// Where the program keeps its files: beside the program when that folder is writable (portable
// use), otherwise in the user's data folder under the company and product names.
#pragma once

#include <QString>

// Creates "chk.tmp" exclusively and removes it at once; an existing chk.tmp answers no.
bool IsFolderWritable(const QString &folder);

// Always ends in "/". Both levels of the per-user folder are created when missing, readable by the
// user alone (failures silent).
QString ChooseDataFolder(const QString &programFolder, const QString &companyName, const QString &productName);
