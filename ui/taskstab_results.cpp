// The Scheduled Tasks list's view of how each task's runs went: a status picture beside the name and
// the "Last result" column (Finished, Failed with its reason, Retrying), with paused tasks marked.
#include "base/translation.h"
#include "config/taskstore.h"
#include "ui/icons.h"
#include "ui/taskstab.h"

#include <QHeaderView>
#include <QTreeWidget>

namespace {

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

void TasksTab::showLastResults()
{
    for (int row = 0; row < m_taskList->topLevelItemCount(); ++row) {
        showLastResult(row);
    }
}

void TasksTab::showLastResult(int row)
{
    QTreeWidgetItem *item = m_taskList->topLevelItem(row);
    if (item == nullptr || row >= m_store.TaskList().size()) {
        return;
    }
    const TTaskConfig &task = m_store.TaskList().at(row);
    // Stored in English (other programs read tasks.json); shown in the interface's language.
    QString text = TranslateMessage(task.LastResult);
    if (task.Paused) {
        text = Tr("Paused after %1 failures in a row; Run Task resumes it").arg(task.FailuresInRow) +
               (text.isEmpty() ? QString() : QStringLiteral(". ") + text);
    }
    const int column = lastResultColumn();
    item->setText(column, text);
    item->setToolTip(column, text);
    const QString picture = pictureFor(task);
    item->setIcon(0, picture.isEmpty() ? QIcon() : Icons::get(picture));
}
