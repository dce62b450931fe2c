// Where a module the program loads on first use (the browser, the keyring) is looked for, in order.
#pragma once

#include <QString>
#include <QStringList>

struct ModulePlaces
{
    QString buildFolder;      // the build folder, taken only for a program that runs from inside it
    QString fromProgramFolder; // the installation's module folder relative to the program's folder
    QString installFolder;    // the module folder of the configured installation
};

// The build folder only for programs that run from inside it (the program, its tests and
// benchmarks), so that an installed program never loads a module from wherever it was built; then
// beside the program, as the window module is (a copied program folder carries its modules); then
// the installation's folders.
QStringList moduleCandidates(const QString &programFolder, const QString &fileName, const ModulePlaces &places);
