// The Scheduled Tasks list's view of how each task's runs went: a status picture beside the name and
// the "Last result" column (Finished, Failed with its reason, Retrying), with paused tasks marked.
#include "config/taskstore.h"
#include "ui/icons.h"
#include "ui/taskstab.h"

#include <QHeaderView>
#include <QTreeWidget>

namespace {

constexpr int LastResultColumn = 2;

QString pictureFor(const TTaskConfig &task)
{
    if (task.Paused || task.LastResult.startsWith(QLatin1StringView("Failed"))) {
        return QStringLiteral("exclamation");
    }
    if (task.LastResult.startsWith(QLatin1StringView("Retrying"))) {
        return QStringLiteral("hourglass");
    }
    if (task.LastResult.startsWith(QLatin1StringView("Finished"))) {
        return QStringLiteral("check-icon");
    }
    return {};
}

} // namespace

void TasksTab::addLastResultColumn()
{
    ListViewS->setColumnCount(LastResultColumn + 1);
    ListViewS->headerItem()->setText(LastResultColumn, QStringLiteral("Last result"));
    ListViewS->header()->setSectionResizeMode(LastResultColumn, QHeaderView::Interactive);
    ListViewS->header()->resizeSection(LastResultColumn, 150);
}

void TasksTab::showLastResults()
{
    for (int row = 0; row < ListViewS->topLevelItemCount(); ++row) {
        showLastResult(row);
    }
}

void TasksTab::showLastResult(int row)
{
    QTreeWidgetItem *item = ListViewS->topLevelItem(row);
    if (item == nullptr || row >= m_store.TaskList().size()) {
        return;
    }
    const TTaskConfig &task = m_store.TaskList().at(row);
    QString text = task.LastResult;
    if (task.Paused) {
        text = QStringLiteral("Paused after %1 failures in a row; Run Task resumes it").arg(task.FailuresInRow) +
               (text.isEmpty() ? QString() : QStringLiteral(". ") + text);
    }
    item->setText(LastResultColumn, text);
    item->setToolTip(LastResultColumn, text);
    const QString picture = pictureFor(task);
    item->setIcon(0, picture.isEmpty() ? QIcon() : Icons::get(picture));
}
