// The system load readers: the first line of /proc/stat and the memory load from /proc/meminfo.
#include "platform/ansicodepage.h"
#include "platform/meters.h"

#include <gtest/gtest.h>

namespace {

TEST(Meters, SystemTimes_SumsIdleKernelAndUserAsTheMeterNeedsThem)
{
    // user nice system idle iowait irq softirq steal
    const auto times = parseSystemTimes("cpu  100 20 30 400 50 6 7 8 0 0\ncpu0 1 2 3 4 5 6 7\n");
    ASSERT_TRUE(times);
    EXPECT_EQ(times->idle, 450);
    // Kernel time contains the idle time (400 + 50) as well, so the expected sum is 493; the steal
    // value 8 is left out.
    EXPECT_EQ(times->kernel, 30 + 6 + 7 + 450);
    EXPECT_EQ(times->user, 120);

    EXPECT_FALSE(parseSystemTimes("intr 1 2 3\n"));
    EXPECT_FALSE(parseSystemTimes("cpu 1 2 x 4 5 6 7\n"));
    EXPECT_FALSE(parseSystemTimes(""));
}

TEST(Meters, MemoryLoad_IsTheShareNotAvailable)
{
    // 255 of 1000 kB is 25.5 percent, cut to 25 before the subtraction; rounding the used share of
    // 74.5 down would give 74.
    EXPECT_EQ(parseMemoryLoad("MemTotal:  1000 kB\nMemFree: 1 kB\nMemAvailable:  255 kB\n"), 75); // 100 - 25
    EXPECT_EQ(parseMemoryLoad("MemTotal: 1000 kB\nMemAvailable: 1000 kB\n"), 0);
    EXPECT_FALSE(parseMemoryLoad("MemTotal: 1000 kB\n"));
    // A total of zero gives no value, as there is nothing to divide by.
    EXPECT_FALSE(parseMemoryLoad("MemTotal: 0 kB\nMemAvailable: 0 kB\n"));
    EXPECT_TRUE(querySystemTimes());
    const auto load = queryMemoryLoad();
    ASSERT_TRUE(load);
    EXPECT_GE(*load, 0);
    EXPECT_LE(*load, 100);
}

TEST(AnsiCodePage, DecodesWindows1252IncludingItsHighControls)
{
    // Windows-1252 assigns no character to 0x81, so that byte comes through as the control U+0081.
    EXPECT_EQ(decodeAnsi("caf\xE9 \x80 \x93x\x94 \x81"),
              QString::fromUtf8("caf\u00e9 \u20ac \u201cx\u201d ") + QChar(0x81));
}

} // namespace
