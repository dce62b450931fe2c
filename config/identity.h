// The program's identity texts, read back from the version block embedded in the program file.
#pragma once

#include <QString>

struct TEXEVersionData
{
    QString CompanyName;
    QString FileDescription;
    QString FileVersion;
    QString InternalName;
    QString LegalCopyright;
    QString LegalTrademarks;
    QString OriginalFileName;
    QString ProductName;
    QString ProductVersion;
    QString Comments;
    QString PrivateBuild;
    QString SpecialBuild;
};

// Throws AppError with the operating system's error text when the file cannot be read, holds no
// version block, or the block has no translation table.
TEXEVersionData GetEXEVersionData(const QString &programFile);

struct AppIdentity
{
    QString CompanyName;
    QString ProductName;
    QString AppTitle;   // CompanyName + " - " + ProductName
    QString AppVersion; // "%d.%d" of the file version's major and minor numbers

    static AppIdentity fromProgramFile(const QString &programFile); // throws like GetEXEVersionData
};
