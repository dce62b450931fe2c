// How much of the answer history is kept, from settings.ini: KeepHistory (OFF keeps no prompt or
// answer text), HistoryDays (0 = for ever) and HistoryMaxMB (0 = no bound); old rows go first.
#pragma once

struct HistoryLimits
{
    bool keepText = true;
    int days = 0;
    int maxMB = 0;
};
