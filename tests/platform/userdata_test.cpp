// The per-user data folder follows the XDG base directory rules.
#include "platform/userdata.h"

#include <gtest/gtest.h>
#include <QDir>

namespace {

TEST(UserData, RoamingFolder_FollowsXdgDataHome)
{
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    // An unset variable and an empty one both read as empty bytes, so this flag tells the restore
    // below which it was.
    const bool had = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    // A trailing slash is dropped; a relative or empty value is ignored in favour of .local/share
    // in the home folder.
    const struct
    {
        const char *value;
        QString expected;
    } cases[] = {
        {"/tmp/somewhere/", QStringLiteral("/tmp/somewhere")},
        {"relative/path", QDir::homePath() + QStringLiteral("/.local/share")},
        {"", QDir::homePath() + QStringLiteral("/.local/share")},
    };
    for (const auto &c : cases) {
        qputenv("XDG_DATA_HOME", c.value);
        EXPECT_EQ(roamingDataFolder(), c.expected) << c.value;
    }
    if (had) {
        qputenv("XDG_DATA_HOME", old);
    } else {
        qunsetenv("XDG_DATA_HOME");
    }
}

} // namespace
