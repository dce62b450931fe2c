// How the History tab shows a run: its row in the list, its answer as a page (Markdown rendered),
// its facts, and its answer compared with an earlier one, added and removed words in colour.
#pragma once

#include "config/historystore.h"

#include <QString>

class QTreeWidgetItem;

// Time, task, model, status (in the interface's language), tokens, elapsed.
QTreeWidgetItem *historyListItem(const HistoryEntry &entry);
QString historyAnswerHtml(const HistoryEntry &entry);
QString historyFactsHtml(const HistoryEntry &entry);
// The after run's answer with the words the before run's answer had instead.
QString historyCompareHtml(const HistoryEntry &before, const HistoryEntry &after);
QString historyNothingToCompareHtml();
