// The named marker: the first claim of a name holds it, a second one is told so (and may go on).
#include "platform/instancemarker.h"

#include <gtest/gtest.h>
#include <QCoreApplication>

namespace {

TEST(InstanceMarker, SecondClaimOfTheSameName_IsToldItIsTaken)
{
    const QString name = QStringLiteral("Promptwright_test_marker_%1").arg(QCoreApplication::applicationPid());
    EXPECT_TRUE(createInstanceMarker(name));
    EXPECT_FALSE(createInstanceMarker(name));
    EXPECT_TRUE(createInstanceMarker(name + QStringLiteral("_other")));
}

} // namespace
