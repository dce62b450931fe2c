// settings.ini: its file form, the value rules of the switches and the recovery from a bad file.
#include "base/error.h"
#include "config/settings.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

using testsupport::readFile;
using testsupport::TempFolder;
using testsupport::writeFile;

// Pins down settings.ini byte for byte and the values that are read from it. The IniFile tests
// work at line level: raw bytes go into a temporary folder, values are looked up or changed in
// memory, and UpdateFile puts the result on disk. The Settings tests work one level higher, where
// a write needs no separate flush, so they check the file at once or through a second object on
// the same path. Files that cannot be decoded make IniFile throw, while Settings recovers and
// falls back to its defaults.
TEST(IniFile, Names_MatchWithoutCaseAndValuesStayExact)
{
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("settings.ini"));
    // Mixes CRLF and bare LF line ends, starts with a byte order mark and ends one value in a
    // space. The reader has to accept both line ends, and that space belongs to the value.
    writeFile(path, "\xEF\xBB\xBF[settings]\r\nOutputFILE=C:/Out/ Ä.txt \r\n; a comment\r\nlastmodel=gpt\n"
                    "[Other]\nkey = value=with=equals\n");
    IniFile ini(path);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Settings"), QStringLiteral("OutputFile"), {}),
              QString::fromUtf8("C:/Out/ Ä.txt "));
    EXPECT_EQ(ini.ReadString(QStringLiteral("SETTINGS"), QStringLiteral("LastModel"), {}), QStringLiteral("gpt"));
    // Only the first equals sign separates key from value. The blank before it is not part of the
    // key, while the blank after it stays in the value.
    EXPECT_EQ(ini.ReadString(QStringLiteral("other"), QStringLiteral("KEY"), {}), QStringLiteral(" value=with=equals"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Settings"), QStringLiteral("Missing"), QStringLiteral("dflt")),
              QStringLiteral("dflt"));

    // The key is found without regard to case and only its value is replaced, so the line keeps
    // its own spelling, lastmodel. ShowErrors has no line yet and is added at the end of its
    // section, before [Other].
    ini.WriteString(QStringLiteral("SETTINGS"), QStringLiteral("LASTMODEL"), QStringLiteral("Claude"));
    ini.WriteString(QStringLiteral("Settings"), QStringLiteral("ShowErrors"), QStringLiteral("OFF"));
    ini.UpdateFile();
    // The rewrite gives each line a CRLF end, including those that came in with a bare LF. The
    // comment and the untouched section keep their text and place.
    EXPECT_EQ(readFile(path),
              QByteArray("\xEF\xBB\xBF[settings]\r\nOutputFILE=C:/Out/ \xC3\x84.txt \r\n; a comment\r\n"
                         "lastmodel=Claude\r\nShowErrors=OFF\r\n[Other]\r\nkey = value=with=equals\r\n"));
}

TEST(Settings, ValueWithLineBreaks_StaysOneValueAndAddsNoKey)
{
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("settings.ini"));
    Settings settings(path);
    // Written raw, this value would put a second line into the file that reads back as
    // ShowErrors=OFF. CR and LF each become a blank, hence the two blanks expected below.
    settings.write(SettingsKey::LastModel, QStringLiteral("x\r\nShowErrors=OFF"));

    const Settings reread(path);
    EXPECT_EQ(reread.lastModel(), QStringLiteral("x  ShowErrors=OFF"));
    EXPECT_TRUE(reread.showErrors());
}

TEST(IniFile, UnreadableFile_Throws)
{
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("settings.ini"));
    // The bytes FF and FE can never occur in UTF-8, so decoding must fail rather than yield
    // replacement characters.
    writeFile(path, "[Settings]\r\nLastModel=\xff\xfe\r\n");
    // The braces matter: IniFile(path) as a statement would declare a variable called path instead
    // of constructing from it.
    EXPECT_THROW(IniFile{path}, AppError);
    EXPECT_THROW(IniFile{folder.path()}, AppError);
}

TEST(Settings, Switches_FollowEachKeysOwnRule)
{
    const struct
    {
        // Lines placed under [Settings]. The expected values show that the comparison is
        // case-sensitive: ShowErrors and ConvertAudioFiles are off only for exactly OFF, and
        // MinimizeStartup is on only for exactly ON. MinimizeToSystemTray is off when the key is
        // absent or OFF, but on for any other text tried here, even an empty value.
        const char *file;
        bool showErrors, convertAudio, tray, minimizeStartup;
    } cases[] = {
        {"", true, true, false, false},
        {"ShowErrors=OFF\r\nConvertAudioFiles=OFF\r\nMinimizeToSystemTray=OFF\r\nMinimizeStartup=OFF", false, false,
         false, false},
        {"ShowErrors=ON\r\nConvertAudioFiles=ON\r\nMinimizeToSystemTray=ON\r\nMinimizeStartup=ON", true, true, true,
         true},
        {"ShowErrors=off\r\nConvertAudioFiles=off\r\nMinimizeToSystemTray=on\r\nMinimizeStartup=on", true, true, true,
         false},
        {"ShowErrors=\r\nConvertAudioFiles=no\r\nMinimizeToSystemTray=\r\nMinimizeStartup=yes", true, true, true,
         false},
    };
    for (const auto &c : cases) {
        TempFolder folder;
        const QString path = folder.file(QStringLiteral("settings.ini"));
        writeFile(path, QByteArray("[Settings]\r\n") + c.file);
        const Settings settings(path);
        EXPECT_EQ(settings.showErrors(), c.showErrors) << c.file;
        EXPECT_EQ(settings.convertAudioFiles(), c.convertAudio) << c.file;
        EXPECT_EQ(settings.minimizeToSystemTray(), c.tray) << c.file;
        EXPECT_EQ(settings.minimizeStartup(), c.minimizeStartup) << c.file;
    }
}

TEST(Settings, MissingFile_GivesDefaultsAndEveryWriteFlushes)
{
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("settings.ini"));
    Settings settings(path);
    EXPECT_EQ(settings.lastModel(), QString());
    EXPECT_EQ(settings.outputFile(),
              QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + QStringLiteral("/result.txt"));
    // Constructing and reading must not create the file; it first appears with the first write.
    EXPECT_FALSE(QFile::exists(path));

    settings.write(SettingsKey::OutputFile, QStringLiteral("!/tmp/out.html"));
    settings.writeSwitch(SettingsKey::ShowErrors, false);
    settings.writeSwitch(SettingsKey::MinimizeStartup, true);
    // The first write creates the section header, and new keys follow in the order they were
    // written.
    EXPECT_EQ(readFile(path), QByteArray("\xEF\xBB\xBF[Settings]\r\nOutputFile=!/tmp/out.html\r\nShowErrors=OFF\r\n"
                                         "MinimizeStartup=ON\r\n"));
    const Settings reread(path);
    EXPECT_EQ(reread.outputFile(), QStringLiteral("!/tmp/out.html"));
    EXPECT_FALSE(reread.showErrors());
    EXPECT_TRUE(reread.minimizeStartup());
    // No temporary or backup file may stay behind after the three writes.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("settings.ini")});
}

TEST(Settings, UnreadableFile_IsKeptAsACopyThenRemovedAndDefaultsApply)
{
    const struct
    {
        const char *what;
        // A QByteArray and not a plain string, because the UTF-16 row contains zero bytes. Its
        // length of 12 is given explicitly; without it the data would end at the first zero, after
        // three bytes.
        QByteArray bytes;
    } files[] = {
        {"not UTF-8", "[Settings]\r\nShowErrors=OFF\r\nLastModel=\xc0\xaf\r\n"},
        {"Latin-1", "[Settings]\r\nShowErrors=OFF\r\nOutputFile=/home/caf\xe9/out.txt\r\n"},
        {"UTF-16", QByteArray("\xFF\xFE[\0S\0]\0\r\0\n\0", 12)},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.what);
        TempFolder folder;
        const QString path = folder.file(QStringLiteral("settings.ini"));
        const QString copy = folder.file(QStringLiteral("settings.ini.unreadable"));
        // Occupies the usual name for the copy, so the recovery has to pick the next one,
        // "settings.ini (2).unreadable", and must not overwrite the earlier copy.
        writeFile(copy, "an earlier copy");
        writeFile(path, f.bytes);

        Settings settings(path);

        // Two of the files hold a legible ShowErrors=OFF, yet the default applies: nothing is
        // salvaged from a file that fails to decode as a whole.
        EXPECT_TRUE(settings.showErrors());
        EXPECT_EQ(settings.lastModel(), QString());
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(readFile(copy), QByteArray("an earlier copy"));
        EXPECT_EQ(readFile(folder.file(QStringLiteral("settings.ini (2).unreadable"))), f.bytes);
        settings.write(SettingsKey::LastModel, QStringLiteral("Ollama"));
        EXPECT_EQ(readFile(path), QByteArray("\xEF\xBB\xBF[Settings]\r\nLastModel=Ollama\r\n"));
    }
}

TEST(Settings, SettingsPathThatIsAFolder_KeepsValuesInMemoryAndReportsTheFailedWriteOnce)
{
    TempFolder folder;
    Settings settings(folder.path());
    EXPECT_TRUE(settings.showErrors());
    // The value is kept in memory although the write throws, as the reads below show. Later
    // failures stay silent, so the user is not told again at each change.
    EXPECT_THROW(settings.write(SettingsKey::LastModel, QStringLiteral("x")), AppError);
    EXPECT_NO_THROW(settings.write(SettingsKey::OutputFile, QStringLiteral("/tmp/a")));
    EXPECT_NO_THROW(settings.writeSwitch(SettingsKey::ShowErrors, false));
    EXPECT_EQ(settings.lastModel(), QStringLiteral("x"));
    EXPECT_EQ(settings.outputFile(), QStringLiteral("/tmp/a"));
    EXPECT_FALSE(settings.showErrors());
    // Unlike an undecodable file, a folder in this place is not moved aside.
    EXPECT_TRUE(QFileInfo(folder.path()).isDir());
}

} // namespace

namespace {

TEST(Settings, ARewriteKeepsCommentsOtherSectionsAndKeysTheProgramDoesNotOwn)
{
    testsupport::TempFolder folder;
    const QString path = folder.file(QStringLiteral("settings.ini"));
    const QByteArray before = "; written by hand\r\n[Settings]\r\nShowErrors=OFF\r\n; my own note\r\nMyOwnKey=1\r\n\r\n"
                              "[Plugins]\r\nspell = on\r\n";
    testsupport::writeFile(path, before);
    {
        Settings settings(path);
        settings.write(SettingsKey::LastModel, QStringLiteral("Claude"));
        settings.writeSwitch(SettingsKey::ShowErrors, true);
    }
    // LastModel goes after the last key of its section but before the blank line that sets off
    // [Plugins]. ShowErrors changes on its own line.
    EXPECT_EQ(
        testsupport::readFile(path),
        QByteArray("\xEF\xBB\xBF; written by hand\r\n[Settings]\r\nShowErrors=ON\r\n; my own note\r\nMyOwnKey=1\r\n"
                   "LastModel=Claude\r\n\r\n[Plugins]\r\nspell = on\r\n"));
    const IniFile reread(path);
    EXPECT_EQ(reread.ReadString(QStringLiteral("plugins"), QStringLiteral("SPELL"), {}), QStringLiteral(" on"));
    EXPECT_EQ(reread.ReadString(QStringLiteral("Settings"), QStringLiteral("LastModel"), {}), QStringLiteral("Claude"));
}

TEST(IniFile, ASectionNamedTwiceIsOneSectionAndItsLastValueCounts)
{
    testsupport::TempFolder folder;
    const QString path = folder.file(QStringLiteral("settings.ini"));
    testsupport::writeFile(path, "[Settings]\nA=1\n[Other]\nB=2\n[SETTINGS]\na=3\nC=4\n");
    IniFile ini(path);
    // A=1 stands in the first block and a=3 in the second; both name the same key, and the later
    // line wins.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Settings"), QStringLiteral("A"), {}), QStringLiteral("3"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Settings"), QStringLiteral("C"), {}), QStringLiteral("4"));
    ini.WriteString(QStringLiteral("Settings"), QStringLiteral("D"), QStringLiteral("5"));
    ini.WriteString(QStringLiteral("Other"), QStringLiteral("E"), QStringLiteral("6"));
    ini.WriteString(QStringLiteral("New"), QStringLiteral("F"), QStringLiteral("7"));
    ini.UpdateFile();
    // D lands in the last block of the repeated section, E at the end of [Other], and the new
    // section goes to the end of the file after a blank line. The outdated A=1 is left as it is.
    EXPECT_EQ(testsupport::readFile(path),
              QByteArray("\xEF\xBB\xBF[Settings]\r\nA=1\r\n[Other]\r\nB=2\r\nE=6\r\n[SETTINGS]\r\n"
                         "a=3\r\nC=4\r\nD=5\r\n\r\n[New]\r\nF=7\r\n"));
}

} // namespace
