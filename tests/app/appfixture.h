// A main window started the way the program starts it, in a temporary program folder, with the
// autostart folder, the dialogs and the desktop hand-overs all kept inside the test.
#pragma once

#include "app/appwindow.h"
#include "platform/shell.h"
#include "tests/support/testsupport.h"
#include "ui/dialogs.h"

#include <gtest/gtest.h>
#include <memory>
#include <QFile>
#include <QObject>
#include <QString>

// Gives a test its own data and configuration folders and a start() that opens a window on them.
// SetUp redirects the configuration path and records shell requests in m_shell instead of carrying
// them out; TearDown undoes both. The folders last for the whole test, so a second start() finds
// what the first window stored.
class AppFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_oldConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        Dialogs::clearShownDialogs();
        // The hook holds a pointer to this fixture, so TearDown must remove it. Returning true
        // reports the request as done.
        Shell::setHook([this](const Shell::Request &request) {
            m_shell.append(request);
            return true;
        });
    }

    void TearDown() override
    {
        Shell::setHook({});
        Dialogs::clearShownDialogs();
        qputenv("XDG_CONFIG_HOME", m_oldConfigHome);
    }

    AppWindow start() { return AppWindow(QString::fromUtf8(PW_PROGRAM_FILE), m_folder.path()); }

    template <typename T> static T *find(const QObject *form, const char *name)
    {
        // A missing child is recorded as a failure but does not stop the test; null is returned.
        T *child = form->findChild<T *>(QLatin1StringView(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    QString dataFile(const char *name) const { return m_folder.file(QLatin1StringView(name)); }
    void writeSettings(const QByteArray &lines)
    {
        testsupport::writeFile(dataFile("settings.ini"), "\xEF\xBB\xBF[Settings]\r\n" + lines);
    }
    QByteArray settingsText() const { return testsupport::readFile(dataFile("settings.ini")); }

    testsupport::TempFolder m_folder;
    testsupport::TempFolder m_config;
    QList<Shell::Request> m_shell;

private:
    QByteArray m_oldConfigHome;
};
