/*
 * Builds the page on which one prompt is put together and passes the user's actions on as signals.
 * The text of the output box is the one record of how the file is written: a leading "!" means
 * overwrite and a leading "+" means append. The two check boxes only edit that mark, and
 * EditDestChange sets them again from the text and stores it in the settings. "Run" and "Schedule"
 * first go through checkInputs; their signals carry no data, the content being available from
 * draft(). Edits to the prompt, the system instructions, the inputs and the schema raise
 * draftChanged.
 */
#include "ui/hometab.h"

#include "base/translation.h"
#include "config/blanktext.h"
#include "config/formatcount.h"
#include "config/settings.h"
#include "ui/dialogs.h"
#include "ui/filefilters.h"
#include "ui/icons.h"
#include "ui/inputlist.h"
#include "ui/memotext.h"
#include "ui/schemabox.h"
#include "ui/modelnames.h"
#include "ui/outputpathcheck.h"
#include "ui/reportlist.h"
#include "ui/slotguard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using ReportList::named;

// A push button with a picture and a text, unlike ReportList::iconButton's picture-only tool button.
QPushButton *pictureTextButton(const QString &iconName, const char *objectName, const QString &text, QWidget *parent)
{
    return named(new QPushButton(Icons::get(iconName), text, parent), objectName);
}

} // namespace

// The controls must all exist before buildLayout, the tab order and connectHandlers use them. The
// handlers are connected last, so nothing set while the page is built reaches them. The settings
// are held by reference and have to outlive the tab.
HomeTab::HomeTab(Settings &settings, ModelNames &names, QWidget *parent) : QWidget(parent), m_settings(settings)
{
    m_modelBox = named(new QComboBox(this), "ComboBox1");
    names.feed(m_modelBox);
    ReportList::capList(m_modelBox, 20);
    ReportList::fitToLayout(m_modelBox);
    m_editModelButton = named(new QToolButton(this), "ButtonEditModel");
    m_editModelButton->setIcon(Icons::get(QStringLiteral("edit")));
    m_editModelButton->setToolTip(Tr("Edit"));
    m_editModelButton->setAccessibleName(Tr("Edit"));
    m_editModelButton->setAutoRaise(true);

    m_promptLengthLabel = named(new QLabel(this), "Label16");
    QFont small = m_promptLengthLabel->font();
    small.setPointSize(9);
    m_promptLengthLabel->setFont(small);
    // The count takes the width of the label column and breaks onto a second line where it needs
    // more, so that a long prompt does not push the boxes to the right.
    m_promptLengthLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The layout ignores this label's own width, so without wrapping a long count would be cut off
    // at the column's edge.
    m_promptLengthLabel->setWordWrap(true);
    m_systemEdit = named(new QPlainTextEdit(this), "MemoSystem");
    m_systemEdit->setTabChangesFocus(true);
    m_systemEdit->setPlaceholderText(Tr("Optional: how the model should answer, e.g. \"Answer in German.\""));
    m_systemEdit->setAccessibleName(Tr("System instructions"));
    fitLines(m_systemEdit, 2);
    m_promptEdit = named(new QPlainTextEdit(this), "Memo1");
    // A scroll bar that is always there keeps the text width constant, so the lines do not wrap
    // anew once the prompt outgrows the box.
    m_promptEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control, as in every other field; a prompt rarely needs a tab character.
    m_promptEdit->setTabChangesFocus(true);
    m_readFileButton =
        pictureTextButton(QStringLiteral("readfile"), "ButtonReadFile", Tr("Read Prompt from File..."), this);
    m_readAddressButton =
        pictureTextButton(QStringLiteral("readurl"), "ButtonReadURL", Tr("Read Prompt from URL..."), this);
    m_readBrowserPageButton =
        pictureTextButton(QStringLiteral("readbrowser"), "Button2", Tr("Read Prompt from Browser..."), this);

    m_inputEdit = named(new QLineEdit(this), "EditVision");
    m_browseInputButton = pictureTextButton(QStringLiteral("folder"), "ButtonBrowseImageAudio", Tr("Browse..."), this);
    // The list brings its own "Add" and "Remove" buttons; the layout and the tab order fetch them
    // from it.
    m_moreInputsList = new InputList(QStringLiteral("ListMoreInputs"), this);
    m_schemaEdit = SchemaBox::makeEdit(this, QStringLiteral("EditSchema"));
    // The button is given the schema box it belongs to, so the box has to be made first.
    m_browseSchemaButton = SchemaBox::makeFileButton(m_schemaEdit, this, QStringLiteral("ButtonBrowseSchema"));
    m_outputEdit = named(new QLineEdit(this), "EditDest");
    m_overwriteBox = named(new QCheckBox(Tr("Overwrite"), this), "CheckBoxOverwrite");
    m_browseOutputButton = pictureTextButton(QStringLiteral("folder"), "ButtonBrowseOutputFile", Tr("Browse..."), this);
    m_appendBox = named(new QCheckBox(Tr("Append"), this), "CheckBoxAppend");
    m_appendBox->setToolTip(Tr("Add each answer to the end of the file under a dated heading"));

    m_runButton = pictureTextButton(QStringLiteral("run"), "ButtonAddToQ", Tr("Run"), this);
    m_scheduleButton = pictureTextButton(QStringLiteral("schedule"), "ButtonSchedule", Tr("Schedule"), this);

    buildLayout();
    // Tab follows the page as it reads: the model, the three sources of a prompt, the prompt, then
    // the input, the output and the two actions.
    const QList<QWidget *> order{
        m_modelBox,   m_editModelButton,    m_systemEdit,         m_readFileButton, m_readAddressButton,
        m_readBrowserPageButton, m_promptEdit, m_inputEdit,    m_browseInputButton, m_moreInputsList, m_moreInputsList->addButton(),
        m_moreInputsList->removeButton(), m_schemaEdit, m_browseSchemaButton, m_outputEdit,
        m_overwriteBox, m_appendBox, m_browseOutputButton, m_runButton, m_scheduleButton};
    // A new control needs a place in this list, since Qt by itself goes by the order of creation
    // and not by the position on the page.
    ReportList::chainTabOrder(order);
    connectHandlers();
    connectSourceButtons();
}

// Three columns: labels, fields, and the buttons beside them. The rows run from 0 to 7: model,
// system, prompt, input, more inputs, schema, output, actions.
void HomeTab::buildLayout()
{
    auto *grid = new QGridLayout(this);
    // Only the field column takes up spare width; the labels and buttons keep theirs.
    grid->setColumnStretch(1, 1);

    auto *modelRow = new QHBoxLayout;
    modelRow->addWidget(m_modelBox, 1);
    modelRow->addWidget(m_editModelButton);
    grid->addWidget(new QLabel(Tr("Model:"), this), 0, 0);
    // Spans columns 1 and 2, because the edit button sits inside this row's own layout and not in
    // the button column.
    grid->addLayout(modelRow, 0, 1, 1, 2);

    auto *systemLabel = new QLabel(Tr("System:"), this);
    systemLabel->setToolTip(Tr("System instructions"));
    systemLabel->setBuddy(m_systemEdit);
    grid->addWidget(systemLabel, 1, 0, Qt::AlignTop);
    grid->addWidget(m_systemEdit, 1, 1);
    // The first two rows have fixed numbers; from here on the last use of row in each block steps
    // it, so a block can be inserted without renumbering the rest.
    int row = 2;

    auto *promptLabels = new QVBoxLayout;
    promptLabels->addWidget(new QLabel(Tr("Prompt:"), this));
    promptLabels->addWidget(m_promptLengthLabel);
    // Holds the two labels at the top while the prompt's row grows.
    promptLabels->addStretch();
    auto *readButtons = new QVBoxLayout;
    readButtons->addWidget(m_readFileButton);
    readButtons->addWidget(m_readAddressButton);
    readButtons->addWidget(m_readBrowserPageButton);
    readButtons->addStretch();
    grid->addLayout(promptLabels, row, 0);
    grid->addWidget(m_promptEdit, row, 1);
    grid->addLayout(readButtons, row, 2);
    // The prompt's is the only row with a stretch, so it gets the extra height of a taller window.
    // The row is stepped after its number has been used.
    grid->setRowStretch(row++, 1);

    grid->addWidget(new QLabel(Tr("Image/Audio:"), this), row, 0);
    grid->addWidget(m_inputEdit, row, 1);
    grid->addWidget(m_browseInputButton, row++, 2);

    auto *moreLabel = new QLabel(Tr("More inputs:"), this);
    // The label's text is tied to the list as its buddy, which also lets assistive tools name it.
    moreLabel->setBuddy(m_moreInputsList);
    auto *moreButtons = new QVBoxLayout;
    moreButtons->addWidget(m_moreInputsList->addButton());
    moreButtons->addWidget(m_moreInputsList->removeButton());
    moreButtons->addStretch();
    grid->addWidget(moreLabel, row, 0, Qt::AlignTop);
    grid->addWidget(m_moreInputsList, row, 1);
    grid->addLayout(moreButtons, row++, 2);

    auto *schemaLabel = new QLabel(Tr("Schema:"), this);
    schemaLabel->setBuddy(m_schemaEdit);
    grid->addWidget(schemaLabel, row, 0);
    grid->addWidget(m_schemaEdit, row, 1);
    grid->addWidget(m_browseSchemaButton, row++, 2);

    auto *outputRow = new QHBoxLayout;
    outputRow->addWidget(m_outputEdit, 1);
    outputRow->addWidget(m_overwriteBox);
    outputRow->addWidget(m_appendBox);
    grid->addWidget(new QLabel(Tr("Output File:"), this), row, 0);
    grid->addLayout(outputRow, row, 1);
    grid->addWidget(m_browseOutputButton, row++, 2);

    auto *actions = new QHBoxLayout;
    // The stretch comes first and pushes both buttons to the right edge.
    actions->addStretch();
    actions->addWidget(m_runButton);
    actions->addWidget(m_scheduleButton);
    grid->addLayout(actions, row, 0, 1, 3);
}

// The handlers are wrapped by SlotGuard, while draftChanged is connected from signal to signal and
// needs no wrapper.
void HomeTab::connectHandlers()
{
    // activated: only the user's own pick is remembered, never a selection made by the program.
    connect(m_modelBox, &QComboBox::activated, this, SlotGuard::slot(this, &HomeTab::ComboBox1Change));
    connect(m_editModelButton, &QToolButton::clicked, this, SlotGuard::slot(this, &HomeTab::ButtonEditModelClick));
    connect(m_promptEdit, &QPlainTextEdit::textChanged, this, SlotGuard::slot(this, &HomeTab::Memo1Change));
    // The prompt box has two connections, and Qt calls them in the order they were made: the
    // length label is up to date before draftChanged goes out.
    for (QPlainTextEdit *box : {m_promptEdit, m_systemEdit}) {
        connect(box, &QPlainTextEdit::textChanged, this, &HomeTab::draftChanged);
    }
    // The model and the output file raise no draftChanged; their own handlers write them to the
    // settings.
    connect(m_inputEdit, &QLineEdit::textChanged, this, &HomeTab::draftChanged);
    connect(m_schemaEdit, &QLineEdit::textChanged, this, &HomeTab::draftChanged);
    connect(m_moreInputsList, &InputList::inputsChanged, this, &HomeTab::draftChanged);
    connect(m_browseInputButton, &QPushButton::clicked, this,
            SlotGuard::slot(this, &HomeTab::ButtonBrowseImageAudioClick));
    connect(m_browseOutputButton, &QPushButton::clicked, this,
            SlotGuard::slot(this, &HomeTab::ButtonBrowseOutputFileClick));
    // clicked, unlike toggled, is not emitted when EditDestChange mirrors the "!" into the box.
    connect(m_overwriteBox, &QCheckBox::clicked, this, SlotGuard::slot(this, &HomeTab::CheckBoxOverwriteClick));
    connect(m_appendBox, &QCheckBox::clicked, this, SlotGuard::slot(this, &HomeTab::CheckBoxAppendClick));
    // textChanged also comes for text set by the program, so a path from the dialog, a check box
    // or setOutputFile goes through the same handler as typing.
    connect(m_outputEdit, &QLineEdit::textChanged, this, SlotGuard::slot(this, &HomeTab::EditDestChange));
    connect(m_runButton, &QPushButton::clicked, this, SlotGuard::slot(this, &HomeTab::ButtonAddToQClick));
    connect(m_scheduleButton, &QPushButton::clicked, this, SlotGuard::slot(this, &HomeTab::ButtonScheduleClick));
}

QString HomeTab::promptText() const
{
    return memoText(m_promptEdit);
}

// The values go in by position and have to keep the order of PromptDraft's members. The index is
// -1 when no model is chosen, the output keeps its "!" or "+", and only the schema is trimmed.
PromptDraft HomeTab::draft() const
{
    return PromptDraft{m_modelBox->currentIndex(), m_modelBox->currentText(), promptText(), m_inputEdit->text(),
                       m_outputEdit->text(), systemText(), m_schemaEdit->text().trimmed(), m_moreInputsList->inputs()};
}

QString HomeTab::systemText() const
{
    return memoText(m_systemEdit);
}

// Filling the boxes works like typing: the length label follows and draftChanged is raised. It
// first goes out before the later boxes are filled, so a draft read at that moment still holds
// their old content.
void HomeTab::restoreDraft(const QString &prompt, const QString &system, const QString &input)
{
    m_promptEdit->setPlainText(prompt);
    m_systemEdit->setPlainText(system);
    m_inputEdit->setText(input);
}

void HomeTab::restoreDraftExtras(const QString &schema, const QStringList &moreInputs)
{
    m_schemaEdit->setText(schema);
    m_moreInputsList->setInputs(moreInputs);
}

void HomeTab::setPrompt(const QString &text)
{
    // Setting the whole text also clears the box's undo history, so the previous prompt cannot be
    // brought back with Undo.
    m_promptEdit->setPlainText(text);
}

void HomeTab::selectModel(int index)
{
    // An index past the end selects nothing: with three models, 2 picks the last one and 3 becomes
    // -1. Selecting here does not emit activated, so the remembered model stays as it was.
    m_modelBox->setCurrentIndex(index < m_modelBox->count() ? index : -1);
}

void HomeTab::selectModelNamed(const QString &name)
{
    // With repeated names the last match stays selected.
    for (int i = 0; i < m_modelBox->count(); ++i) {
        // The comparison is exact, including case. Without a match the selection stays; with the
        // names A, B, A a search for A ends at index 2.
        if (m_modelBox->itemText(i) == name) {
            m_modelBox->setCurrentIndex(i);
        }
    }
}

void HomeTab::setOutputFile(const QString &path)
{
    m_outputEdit->setText(path); // EditDestChange writes the key back and sets the Overwrite box
}

void HomeTab::ComboBox1Change()
{
    // The name is kept, not the index, so the choice survives a change in the order of the models.
    m_settings.write(SettingsKey::LastModel, m_modelBox->currentText());
}

void HomeTab::ButtonEditModelClick()
{
    // The index is -1 when no model is selected, and the receiver has to expect that.
    Q_EMIT editModelRequested(m_modelBox->currentIndex());
}

void HomeTab::Memo1Change()
{
    const QString prompt = promptText();
    // The prompt is counted with its CR LF line breaks, so each break adds two: "ab" and "cd" on
    // two lines give 6. An empty prompt shows no count at all, not a zero.
    m_promptLengthLabel->setText(prompt.isEmpty() ? QString() : Tr("(Length %1)").arg(FormatCount(prompt.size())));
}

void HomeTab::ButtonBrowseImageAudioClick()
{
    const QString path =
        Dialogs::getOpenFileName(this, FileFilters::InputFilter, FileFilters::InputDefaultSuffix, m_inputEdit->text());
    // An empty path means that nothing was chosen, and the box keeps its text.
    if (!path.isEmpty()) {
        m_inputEdit->setText(path);
    }
}

void HomeTab::ButtonBrowseOutputFileClick()
{
    const QString path = Dialogs::getSaveFileName(this, FileFilters::OutputFilter, FileFilters::OutputDefaultSuffix,
                                                  m_outputEdit->text());
    if (!path.isEmpty()) {
        // The returned path replaces the whole text, and EditDestChange then sets both check boxes
        // from its first character.
        m_outputEdit->setText(path);
    }
}

// By the time clicked arrives the box has its new state. Only the text is changed here; setting it
// runs EditDestChange, which updates the other box. Ticking Overwrite on "+log.txt" gives
// "!log.txt" and so unticks Append.
void HomeTab::CheckBoxOverwriteClick()
{
    QString text = m_outputEdit->text();
    if (m_overwriteBox->isChecked() && text.startsWith(QLatin1Char('+'))) {
        text.remove(0, 1); // the two ways of writing exclude each other
    }
    if (m_overwriteBox->isChecked()) {
        // No second "!" can pile up: EditDestChange keeps the box ticked while the text has the
        // mark, so a box just ticked means the mark was not there.
        m_outputEdit->setText(QLatin1Char('!') + text);
    } else if (text.startsWith(QLatin1Char('!'))) {
        // Unticking takes off the mark alone: "!log.txt" becomes "log.txt".
        m_outputEdit->setText(text.mid(1));
    }
}

void HomeTab::CheckBoxAppendClick()
{
    QString text = m_outputEdit->text();
    if (m_appendBox->isChecked()) {
        // The reverse of ticking Overwrite: "!log.txt" loses its mark first and ends as
        // "+log.txt", not "+!log.txt".
        if (text.startsWith(QLatin1Char('!'))) {
            text.remove(0, 1);
        }
        m_outputEdit->setText(QLatin1Char('+') + text);
    } else if (text.startsWith(QLatin1Char('+'))) {
        m_outputEdit->setText(text.mid(1));
    }
}

void HomeTab::EditDestChange()
{
    // The stored value is read with a control character as the fallback. A key not yet stored
    // therefore differs even from an empty box, and the text gets written.
    const QString text = m_outputEdit->text();
    // Rewriting the file with the value it already holds (as at every start) would only cost time.
    if (m_settings.read(SettingsKey::OutputFile, QStringLiteral("\u0001")) != text) {
        // A failed write is reported, and the box still mirrors the text.
        SlotGuard::guarded([&] { m_settings.write(SettingsKey::OutputFile, text); });
    }
    // Only the first character counts, so at most one of the two boxes ends up ticked: "+!a.txt"
    // is an append.
    m_overwriteBox->setChecked(text.startsWith(QLatin1Char('!')));
    m_appendBox->setChecked(text.startsWith(QLatin1Char('+')));
}

// The checks follow the page from top to bottom and stop at the first failure, so the user gets
// one warning at a time with the cursor where it is needed. None of them changes what was entered.
bool HomeTab::checkInputs()
{
    // A combo box without a selection has the index -1, as selectModel leaves it for an index out
    // of range.
    if (m_modelBox->currentIndex() < 0) {
        Dialogs::warning(Tr("No model selected!"));
        m_modelBox->setFocus();
        return false;
    }
    if (isBlankText(promptText())) {
        Dialogs::warning(Tr("No prompt entered!"));
        m_promptEdit->setFocus();
        return false;
    }
    if (isBlankText(m_outputEdit->text())) {
        Dialogs::warning(Tr("No output file entered!"));
        m_outputEdit->setFocus();
        return false;
    }
    // An empty warning means there is no objection to the path. The text is passed with its "!" or
    // "+" still in front.
    if (const QString warning = OutputPathCheck::relativePathWarning(m_outputEdit->text()); !warning.isEmpty()) {
        Dialogs::warning(warning);
        m_outputEdit->setFocus();
        return false;
    }
    // The schema comes last, and its result is the answer for the whole page.
    return SchemaBox::check(m_schemaEdit);
}

void HomeTab::ButtonAddToQClick()
{
    // The signal goes out only after every check has passed, so a receiver can count on a chosen
    // model and on a prompt and output file that are not blank.
    if (checkInputs()) {
        Q_EMIT addToQueueRequested();
    }
}

void HomeTab::ButtonScheduleClick()
{
    // The same gate as for "Run", so a scheduled task starts from inputs held to the same rules.
    if (checkInputs()) {
        Q_EMIT scheduleRequested();
    }
}
