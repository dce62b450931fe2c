// The task editor's fields for unattended runs: "If it fails, try", what a start does about missed
// times, and "Warn when no answer for N runs".
#include "base/translation.h"
#include "config/taskpolicy.h"
#include "ui/dialogs.h"
#include "ui/taskstab.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Creates, fills and reads back the editor's fields for fallback models, missed times and the
// warning threshold. addUnattendedRows must run first, because the other methods use the widgets
// it creates. resetUnattended and loadUnattended put values into them, and applyUnattended checks
// them and writes them to a task, looking at m_editedTask so that a stored value the box cannot
// show survives.
template <typename T> T *named(T *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

} // namespace

// Fills two grid rows and leaves row at the next free one: called with 4, it uses rows 4 and 5 and
// ends with 6.
void TasksTab::addUnattendedRows(QGridLayout *grid, int &row, QWidget *side)
{
    m_fallbackEdit = named(new QLineEdit(side), QStringLiteral("EditFallback"));
    m_fallbackEdit->setPlaceholderText(Tr("other models, separated by commas"));
    m_fallbackEdit->setToolTip(Tr("When the model fails for a reason of its service, these models run the same "
                                  "prompt in turn; not when a source, the input or the output fails"));
    grid->addWidget(new QLabel(Tr("If it fails, try:"), side), row, 0);
    grid->addWidget(m_fallbackEdit, row, 1, 1, 2);
    ++row;

    m_missedBox = named(new QComboBox(side), QStringLiteral("ComboMissed"));
    // resetUnattended and loadUnattended select by position, so Once must stay item 0 and Skip
    // item 1; applyUnattended reads the item's data instead.
    m_missedBox->addItem(Tr("Run once, late"), MissedRuns::Once);
    m_missedBox->addItem(Tr("Skip"), MissedRuns::Skip);
    m_missedBox->setToolTip(Tr("Times that passed while nothing ran the schedule: one run at the next start, "
                               "or none until the next time"));
    m_staleAfterBox = named(new QSpinBox(side), QStringLiteral("SpinStaleAfter"));
    m_staleAfterBox->setRange(0, 9999);
    // Shown in place of the range's minimum, so 0 reads as "never".
    m_staleAfterBox->setSpecialValueText(Tr("never"));
    m_staleAfterBox->setToolTip(Tr("Warn when no answer for N runs: failed, paused, skipped for the budget or not "
                                   "run at all"));
    // The warning on a line of its own under the choice, so that the editor stays narrow.
    auto *fields = new QVBoxLayout;
    auto *missed = new QHBoxLayout;
    missed->addWidget(m_missedBox);
    missed->addStretch();
    auto *stale = new QHBoxLayout;
    stale->addWidget(new QLabel(Tr("Warn after runs without answer:"), side));
    stale->addWidget(m_staleAfterBox);
    stale->addStretch();
    fields->addLayout(missed);
    fields->addLayout(stale);
    grid->addWidget(new QLabel(Tr("Missed times:"), side), row, 0, Qt::AlignTop);
    grid->addLayout(fields, row, 1, 1, 2);
    ++row;
}

void TasksTab::resetUnattended()
{
    m_fallbackEdit->clear();
    m_missedBox->setCurrentIndex(0);
    m_staleAfterBox->setValue(0);
}

void TasksTab::loadUnattended(const TTaskConfig &task)
{
    m_fallbackEdit->setText(task.Fallback.join(QStringLiteral(", ")));
    m_missedBox->setCurrentIndex(skipsMissedRuns(task) ? 1 : 0);
    // A stored 12000 shows as 9999, and applying then writes 9999.
    m_staleAfterBox->setValue(std::min(task.StaleAfter, m_staleAfterBox->maximum()));
}

// Returns false at the first name missing from m_modelBox, compared with case. By then
// task.Fallback is already replaced, while Missed and StaleAfter are not yet written.
bool TasksTab::applyUnattended(TTaskConfig &task)
{
    task.Fallback = editorFallback();
    for (const QString &name : std::as_const(task.Fallback)) {
        if (m_modelBox->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
            Dialogs::warning(QString::fromUtf8(TrNoop("There is no model \"%1\" to try when the task fails.")).arg(name));
            m_fallbackEdit->setFocus();
            return false;
        }
    }
    // A value this version does not know stays as it was while the box shows the default.
    const QString missed = m_missedBox->currentData().toString();
    // Once is stored as an empty string. With an unknown "later" in m_editedTask.Missed the box
    // shows Once and "later" is kept; choosing Skip replaces it, and a stored Skip changed to Once
    // is cleared.
    if (missed != MissedRuns::Once || m_editedTask.Missed.isEmpty() || skipsMissedRuns(m_editedTask)) {
        task.Missed = missed == MissedRuns::Once ? QString() : missed;
    } else {
        task.Missed = m_editedTask.Missed;
    }
    task.StaleAfter = m_staleAfterBox->value();
    return true;
}

QStringList TasksTab::editorFallback() const
{
    return modelNameList(m_fallbackEdit->text());
}
