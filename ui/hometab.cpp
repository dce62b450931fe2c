#include "ui/hometab.h"

#include "base/translation.h"
#include "config/blanktext.h"
#include "config/formatcount.h"
#include "config/settings.h"
#include "ui/dialogs.h"
#include "ui/filefilters.h"
#include "ui/icons.h"
#include "ui/memotext.h"
#include "ui/modelnames.h"
#include "ui/outputpath.h"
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

QPushButton *iconButton(const char *name, const QString &text, const QString &icon, QWidget *parent)
{
    return named(new QPushButton(Icons::get(icon), text, parent), name);
}

} // namespace

HomeTab::HomeTab(Settings &settings, ModelNames &names, QWidget *parent) : QWidget(parent), m_settings(settings)
{
    ComboBox1 = named(new QComboBox(this), "ComboBox1");
    names.feed(ComboBox1);
    ReportList::capList(ComboBox1, 20);
    ReportList::fitToLayout(ComboBox1);
    ButtonEditModel = named(new QToolButton(this), "ButtonEditModel");
    ButtonEditModel->setIcon(Icons::get(QStringLiteral("edit")));
    ButtonEditModel->setToolTip(Tr("Edit"));
    ButtonEditModel->setAccessibleName(Tr("Edit"));
    ButtonEditModel->setAutoRaise(true);

    Label16 = named(new QLabel(this), "Label16");
    QFont small = Label16->font();
    small.setPointSize(9);
    Label16->setFont(small);
    // The count takes the width of the label column and breaks onto a second line where it needs
    // more, so that a long prompt does not push the boxes to the right.
    Label16->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Label16->setWordWrap(true);
    Memo1 = named(new QPlainTextEdit(this), "Memo1");
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control, as in every other field; a prompt rarely needs a tab character.
    Memo1->setTabChangesFocus(true);
    ButtonReadFile = iconButton("ButtonReadFile", Tr("Read Prompt from File..."), QStringLiteral("readfile"), this);
    ButtonReadURL = iconButton("ButtonReadURL", Tr("Read Prompt from URL..."), QStringLiteral("readurl"), this);
    Button2 = iconButton("Button2", Tr("Read Prompt from Browser..."), QStringLiteral("readbrowser"), this);

    EditVision = named(new QLineEdit(this), "EditVision");
    ButtonBrowseImageAudio = iconButton("ButtonBrowseImageAudio", Tr("Browse..."), QStringLiteral("folder"), this);
    EditDest = named(new QLineEdit(this), "EditDest");
    CheckBoxOverwrite = named(new QCheckBox(Tr("Overwrite"), this), "CheckBoxOverwrite");
    ButtonBrowseOutputFile = iconButton("ButtonBrowseOutputFile", Tr("Browse..."), QStringLiteral("folder"), this);
    CheckBoxAppend = named(new QCheckBox(Tr("Append"), this), "CheckBoxAppend");
    CheckBoxAppend->setToolTip(Tr("Add each answer to the end of the file under a dated heading"));

    ButtonAddToQ = iconButton("ButtonAddToQ", Tr("Run"), QStringLiteral("run"), this);
    ButtonSchedule = iconButton("ButtonSchedule", Tr("Schedule"), QStringLiteral("schedule"), this);

    buildLayout();
    // Tab follows the page as it reads: the model, the three sources of a prompt, the prompt, then
    // the input, the output and the two actions.
    const QList<QWidget *> order{ComboBox1,    ButtonEditModel,        ButtonReadFile, ButtonReadURL,
                                 Button2,      Memo1,                  EditVision,     ButtonBrowseImageAudio,
                                 EditDest,     CheckBoxOverwrite,      ButtonBrowseOutputFile,
                                 ButtonAddToQ, ButtonSchedule};
    for (qsizetype i = 1; i < order.size(); ++i) {
        setTabOrder(order.at(i - 1), order.at(i));
    }
    connectHandlers();
    connectSourceButtons();
}

void HomeTab::buildLayout()
{
    auto *grid = new QGridLayout(this);
    grid->setColumnStretch(1, 1);

    auto *modelRow = new QHBoxLayout;
    modelRow->addWidget(ComboBox1, 1);
    modelRow->addWidget(ButtonEditModel);
    grid->addWidget(new QLabel(Tr("Model:"), this), 0, 0);
    grid->addLayout(modelRow, 0, 1, 1, 2);

    auto *promptLabels = new QVBoxLayout;
    promptLabels->addWidget(new QLabel(Tr("Prompt:"), this));
    promptLabels->addWidget(Label16);
    promptLabels->addStretch();
    auto *readButtons = new QVBoxLayout;
    readButtons->addWidget(ButtonReadFile);
    readButtons->addWidget(ButtonReadURL);
    readButtons->addWidget(Button2);
    readButtons->addStretch();
    grid->addLayout(promptLabels, 1, 0);
    grid->addWidget(Memo1, 1, 1);
    grid->addLayout(readButtons, 1, 2);
    grid->setRowStretch(1, 1);

    grid->addWidget(new QLabel(Tr("Image/Audio:"), this), 2, 0);
    grid->addWidget(EditVision, 2, 1);
    grid->addWidget(ButtonBrowseImageAudio, 2, 2);

    auto *outputRow = new QHBoxLayout;
    outputRow->addWidget(EditDest, 1);
    outputRow->addWidget(CheckBoxOverwrite);
    outputRow->addWidget(CheckBoxAppend);
    grid->addWidget(new QLabel(Tr("Output File:"), this), 3, 0);
    grid->addLayout(outputRow, 3, 1);
    grid->addWidget(ButtonBrowseOutputFile, 3, 2);

    auto *actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(ButtonAddToQ);
    actions->addWidget(ButtonSchedule);
    grid->addLayout(actions, 4, 0, 1, 3);
}

void HomeTab::connectHandlers()
{
    // activated: only the user's own pick is remembered, never a selection made by the program.
    connect(ComboBox1, &QComboBox::activated, this, SlotGuard::slot(this, &HomeTab::ComboBox1Change));
    connect(ButtonEditModel, &QToolButton::clicked, this, SlotGuard::slot(this, &HomeTab::ButtonEditModelClick));
    connect(Memo1, &QPlainTextEdit::textChanged, this, SlotGuard::slot(this, &HomeTab::Memo1Change));
    connect(ButtonBrowseImageAudio, &QPushButton::clicked, this,
            SlotGuard::slot(this, &HomeTab::ButtonBrowseImageAudioClick));
    connect(ButtonBrowseOutputFile, &QPushButton::clicked, this,
            SlotGuard::slot(this, &HomeTab::ButtonBrowseOutputFileClick));
    // clicked, unlike toggled, is not emitted when EditDestChange mirrors the "!" into the box.
    connect(CheckBoxOverwrite, &QCheckBox::clicked, this, SlotGuard::slot(this, &HomeTab::CheckBoxOverwriteClick));
    connect(CheckBoxAppend, &QCheckBox::clicked, this, SlotGuard::slot(this, &HomeTab::CheckBoxAppendClick));
    connect(EditDest, &QLineEdit::textChanged, this, SlotGuard::slot(this, &HomeTab::EditDestChange));
    connect(ButtonAddToQ, &QPushButton::clicked, this, SlotGuard::slot(this, &HomeTab::ButtonAddToQClick));
    connect(ButtonSchedule, &QPushButton::clicked, this, SlotGuard::slot(this, &HomeTab::ButtonScheduleClick));
}

QString HomeTab::promptText() const
{
    return memoText(Memo1);
}

PromptDraft HomeTab::draft() const
{
    return PromptDraft{ComboBox1->currentIndex(), ComboBox1->currentText(), promptText(), EditVision->text(),
                       EditDest->text()};
}

void HomeTab::setPrompt(const QString &text)
{
    Memo1->setPlainText(text);
}

void HomeTab::selectModel(int index)
{
    ComboBox1->setCurrentIndex(index < ComboBox1->count() ? index : -1);
}

void HomeTab::selectModelNamed(const QString &name)
{
    // With repeated names the last match stays selected.
    for (int i = 0; i < ComboBox1->count(); ++i) {
        if (ComboBox1->itemText(i) == name) {
            ComboBox1->setCurrentIndex(i);
        }
    }
}

void HomeTab::setOutputFile(const QString &path)
{
    EditDest->setText(path); // EditDestChange writes the key back and sets the Overwrite box
}

void HomeTab::ComboBox1Change()
{
    m_settings.write(SettingsKey::LastModel, ComboBox1->currentText());
}

void HomeTab::ButtonEditModelClick()
{
    Q_EMIT editModelRequested(ComboBox1->currentIndex());
}

void HomeTab::Memo1Change()
{
    const QString prompt = promptText();
    Label16->setText(prompt.isEmpty() ? QString() : Tr("(Length %1)").arg(FormatCount(prompt.size())));
}

void HomeTab::ButtonBrowseImageAudioClick()
{
    const QString path =
        Dialogs::getOpenFileName(this, FileFilters::InputFilter, FileFilters::InputDefaultSuffix, EditVision->text());
    if (!path.isEmpty()) {
        EditVision->setText(path);
    }
}

void HomeTab::ButtonBrowseOutputFileClick()
{
    const QString path =
        Dialogs::getSaveFileName(this, FileFilters::OutputFilter, FileFilters::OutputDefaultSuffix, EditDest->text());
    if (!path.isEmpty()) {
        EditDest->setText(path);
    }
}

void HomeTab::CheckBoxOverwriteClick()
{
    QString text = EditDest->text();
    if (CheckBoxOverwrite->isChecked() && text.startsWith(QLatin1Char('+'))) {
        text.remove(0, 1); // the two ways of writing exclude each other
    }
    if (CheckBoxOverwrite->isChecked()) {
        EditDest->setText(QLatin1Char('!') + text);
    } else if (text.startsWith(QLatin1Char('!'))) {
        EditDest->setText(text.mid(1));
    }
}

void HomeTab::CheckBoxAppendClick()
{
    QString text = EditDest->text();
    if (CheckBoxAppend->isChecked()) {
        if (text.startsWith(QLatin1Char('!'))) {
            text.remove(0, 1);
        }
        EditDest->setText(QLatin1Char('+') + text);
    } else if (text.startsWith(QLatin1Char('+'))) {
        EditDest->setText(text.mid(1));
    }
}

void HomeTab::EditDestChange()
{
    const QString text = EditDest->text();
    // Rewriting the file with the value it already holds (as at every start) would only cost time.
    if (m_settings.read(SettingsKey::OutputFile, QStringLiteral("\u0001")) != text) {
        // A failed write is reported, and the box still mirrors the text.
        SlotGuard::guarded([&] { m_settings.write(SettingsKey::OutputFile, text); });
    }
    CheckBoxOverwrite->setChecked(text.startsWith(QLatin1Char('!')));
    CheckBoxAppend->setChecked(text.startsWith(QLatin1Char('+')));
}

bool HomeTab::checkInputs()
{
    if (ComboBox1->currentIndex() < 0) {
        Dialogs::warning(Tr("No model selected!"));
        ComboBox1->setFocus();
        return false;
    }
    if (isBlankText(promptText())) {
        Dialogs::warning(Tr("No prompt entered!"));
        Memo1->setFocus();
        return false;
    }
    if (isBlankText(EditDest->text())) {
        Dialogs::warning(Tr("No output file entered!"));
        EditDest->setFocus();
        return false;
    }
    if (const QString warning = OutputPathCheck::relativePathWarning(EditDest->text()); !warning.isEmpty()) {
        Dialogs::warning(warning);
        EditDest->setFocus();
        return false;
    }
    return true;
}

void HomeTab::ButtonAddToQClick()
{
    if (checkInputs()) {
        Q_EMIT addToQueueRequested();
    }
}

void HomeTab::ButtonScheduleClick()
{
    if (checkInputs()) {
        Q_EMIT scheduleRequested();
    }
}
