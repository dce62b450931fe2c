// The task editor's fields for what becomes of an answer: the targets it is delivered to, and the two
// gates that keep an answer with nothing new from being written or delivered.
#include "base/error.h"
#include "base/translation.h"
#include "jobs/answergates.h"
#include "queue/deliverytarget.h"
#include "ui/dialogs.h"
#include "ui/reportlist.h"
#include "ui/slotguard.h"
#include "ui/taskstab.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Hands back the pointer it was given with its own type, so a widget can be created, named and
// stored in a member in one expression.
template <typename T> T *withName(T *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

// A short line under a field that says what it does, in the smaller type of a hint.
QLabel *hint(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    // Disabling the label only greys its text by the palette; a label takes no input anyway.
    label->setEnabled(false);
    label->setWordWrap(true); // one line where the editor is wide enough, never wider than the editor
    return label;
}

} // namespace

// Fills the grid from the given row and leaves row at the first free one: five rows are used, so a
// call with 10 returns with 15 and the caller can go on from there.
void TasksTab::addAnswerRows(QGridLayout *grid, int &row, QWidget *side)
{
    m_deliverList = withName(new QListWidget(side), QStringLiteral("ListDeliverTargets"));
    m_deliverList->setToolTip(Tr("Where the answer goes once it is written: https://... (JSON), "
                                 "ntfy+https://host/topic or mailto:name@example.org"));
    m_deliverList->setAccessibleName(Tr("Deliver to:"));
    // Three lines tall: most tasks have one or two targets.
    m_deliverList->setFixedHeight(m_deliverList->fontMetrics().lineSpacing() * 3 + 2 * m_deliverList->frameWidth() + 6);
    m_addTargetButton = ReportList::textButton(Tr("Add..."), QStringLiteral("ButtonAddTarget"), side);
    m_removeTargetButton = ReportList::textButton(Tr("Remove"), QStringLiteral("ButtonRemoveTarget"), side);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_addTargetButton);
    buttons->addWidget(m_removeTargetButton);
    buttons->addStretch();
    grid->addWidget(new QLabel(Tr("Deliver to:"), side), row, 0, Qt::AlignTop);
    grid->addWidget(m_deliverList, row, 1);
    grid->addLayout(buttons, row, 2);
    ++row;

    m_skipIfEdit = withName(new QLineEdit(side), QStringLiteral("EditSkipIf"));
    m_skipIfEdit->setPlaceholderText(QStringLiteral("^\\s*NOTHING\\s*$"));
    grid->addWidget(new QLabel(Tr("Skip if it matches:"), side), row, 0);
    grid->addWidget(m_skipIfEdit, row, 1, 1, 2);
    ++row;
    grid->addWidget(hint(Tr("A regular expression: an answer it matches is neither written nor delivered"), side), row,
                    1, 1, 2);
    ++row;

    m_skipUnchangedBox =
        withName(new QCheckBox(Tr("Skip an unchanged answer"), side), QStringLiteral("CheckBoxSkipUnchangedAnswer"));
    grid->addWidget(m_skipUnchangedBox, row, 1, 1, 2);
    ++row;
    grid->addWidget(hint(Tr("The same answer as the last run is neither written nor delivered"), side), row, 1, 1, 2);
    ++row;

    // The list is still empty here, so this starts it without focus and with Remove switched off.
    showTargetsFocus();
    connect(m_addTargetButton, &QPushButton::clicked, this, SlotGuard::slot(this, &TasksTab::addDeliveryTarget));
    connect(m_removeTargetButton, &QPushButton::clicked, this, SlotGuard::slot(this, &TasksTab::removeDeliveryTarget));
}

// An address reaches the list only after trimming, the test for emptiness and
// deliveryTargetProblem; a cancelled, blank or refused entry leaves the list as it was.
void TasksTab::addDeliveryTarget()
{
    QString address;
    if (!Dialogs::inputQuery(Tr("Deliver to"),
                             Tr("An https:// address, ntfy+https://host/topic or mailto:name@example.org:"), address)) {
        return;
    }
    address = address.trimmed();
    if (address.isEmpty()) {
        return;
    }
    if (const QString problem = deliveryTargetProblem(address); !problem.isEmpty()) {
        Dialogs::warning(problem);
        return;
    }
    m_deliverList->addItem(address);
    // Selecting the new target makes it the one Remove acts on, and showTargetsFocus then leaves
    // that selection alone.
    m_deliverList->setCurrentRow(m_deliverList->count() - 1);
    showTargetsFocus();
}

void TasksTab::removeDeliveryTarget()
{
    // takeItem hands ownership to the caller, hence the delete. With no current row it gets -1 and
    // returns null, which delete ignores.
    delete m_deliverList->takeItem(m_deliverList->currentRow());
    showTargetsFocus();
}

// Has to follow each change to the list's contents, as focus policy, Remove and selection all
// depend on the count.
void TasksTab::showTargetsFocus()
{
    // An empty list has nothing to select or remove, and nothing to show the focus on: Tab passes it by.
    m_deliverList->setFocusPolicy(m_deliverList->count() > 0 ? Qt::StrongFocus : Qt::NoFocus);
    m_removeTargetButton->setEnabled(m_deliverList->count() > 0);
    // After a refill no row is current; choosing the first gives Remove something to act on.
    if (m_deliverList->count() > 0 && m_deliverList->currentRow() < 0) {
        m_deliverList->setCurrentRow(0);
    }
}

void TasksTab::resetAnswerRules()
{
    m_deliverList->clear();
    m_skipIfEdit->clear();
    m_skipUnchangedBox->setChecked(false);
    showTargetsFocus();
}

void TasksTab::loadAnswerRules(const TTaskConfig &task)
{
    // addItems appends, so targets already listed must go first.
    m_deliverList->clear();
    m_deliverList->addItems(task.Rules.deliver);
    showTargetsFocus();
    m_skipIfEdit->setText(task.Rules.skipIf);
    m_skipUnchangedBox->setChecked(task.Rules.skipUnchangedAnswer);
}

// Writes task.Rules only once the gates are accepted; on a refusal it warns, returns false and
// leaves them untouched, which makes applySchedule fail and saveTask stop before storing anything.
bool TasksTab::applyAnswerRules(TTaskConfig &task)
{
    const AnswerRules rules = editorAnswerRules();
    try {
        checkAnswerGates(rules);
    } catch (const AppError &error) {
        Dialogs::warning(error.message());
        m_skipIfEdit->setFocus();
        return false;
    }
    task.Rules = rules;
    return true;
}

// Reads the rules from the widgets, targets in list order. A pattern of blanks only becomes empty.
AnswerRules TasksTab::editorAnswerRules() const
{
    AnswerRules rules;
    for (int i = 0; i < m_deliverList->count(); ++i) {
        rules.deliver.append(m_deliverList->item(i)->text());
    }
    rules.skipIf = m_skipIfEdit->text().trimmed();
    rules.skipUnchangedAnswer = m_skipUnchangedBox->isChecked();
    return rules;
}

// Flattens the rules into one comparable list. Targets A and B with pattern X and the box off give
// A, B, |, X, 0; the last two entries are always the pattern and the switch, however many targets
// precede them.
QStringList TasksTab::answerRulesState() const
{
    const AnswerRules rules = editorAnswerRules();
    // The copy is needed because rules is const and << appends in place.
    return QStringList(rules.deliver) << QStringLiteral("|") << rules.skipIf
                                      << (rules.skipUnchangedAnswer ? QStringLiteral("1") : QStringLiteral("0"));
}
