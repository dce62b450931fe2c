// Message boxes and file dialogs, with the queue of answers that tests use in place of a user.
#include "ui/dialogs.h"

#include <optional>
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QQueue>

namespace Dialogs {
namespace {

struct TestState
{
    bool testMode = false;
    QQueue<int> answers;
    QQueue<QString> fileNames;
    QList<ShownDialog> shown;
};

TestState &state()
{
    static TestState s;
    return s;
}

QMessageBox::Icon iconFor(DialogType type)
{
    switch (type) {
    case DialogType::Warning:
        return QMessageBox::Warning;
    case DialogType::Error:
        return QMessageBox::Critical;
    case DialogType::Information:
        return QMessageBox::Information;
    case DialogType::Confirmation:
        return QMessageBox::Question;
    case DialogType::Plain:
        return QMessageBox::NoIcon;
    }
    return QMessageBox::NoIcon;
}

int toModalResult(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok:
        return mrOk;
    case QMessageBox::Yes:
        return mrYes;
    case QMessageBox::No:
        return mrNo;
    default:
        return mrCancel;
    }
}

// Answers from the test queue; nullopt when the dialog should really be shown.
std::optional<int> testAnswer(const ShownDialog &dialog, QMessageBox::StandardButtons buttons)
{
    TestState &s = state();
    if (!s.testMode && s.answers.isEmpty()) {
        return std::nullopt;
    }
    s.shown.append(dialog);
    if (!s.answers.isEmpty()) {
        return s.answers.dequeue();
    }
    return buttons.testFlag(QMessageBox::Ok) ? mrOk : mrNo;
}

int showBox(const QString &message, DialogType type, QMessageBox::StandardButtons buttons,
            const QStringList &buttonCaptions, const QString &windowCaption, Qt::TextFormat textFormat = Qt::AutoText)
{
    if (auto answer = testAnswer({message, windowCaption, type, buttonCaptions, textFormat}, buttons)) {
        return *answer;
    }
    QMessageBox box(iconFor(type), windowCaption, message, buttons, QApplication::activeWindow());
    box.setTextFormat(textFormat);
    const QList<QAbstractButton *> shownButtons = box.buttons();
    for (qsizetype i = 0; i < shownButtons.size() && i < buttonCaptions.size(); ++i) {
        shownButtons[i]->setText(buttonCaptions[i]);
    }
    if (buttons.testFlag(QMessageBox::No)) {
        box.setEscapeButton(QMessageBox::No);
    }
    box.exec();
    return toModalResult(box.standardButton(box.clickedButton()));
}

QString fileDialog(QWidget *parent, const QString &filter, const QString &defaultSuffix, QFileDialog::AcceptMode mode)
{
    TestState &s = state();
    if (s.testMode || !s.fileNames.isEmpty()) {
        return s.fileNames.isEmpty() ? QString() : s.fileNames.dequeue();
    }
    QFileDialog dialog(parent);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilters(filter.split(QStringLiteral(";;")));
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

} // namespace

int CaptionedMessageDlg(const QString &message, DialogType type, QMessageBox::StandardButtons buttons,
                        const QStringList &buttonCaptions, const QString &windowCaption, Qt::TextFormat textFormat)
{
    return showBox(message, type, buttons, buttonCaptions, windowCaption, textFormat);
}

void warning(const QString &message)
{
    CaptionedMessageDlg(message, DialogType::Warning, QMessageBox::Ok, {QStringLiteral("OK")},
                        QStringLiteral("Warning"));
}

void error(const QString &message, Qt::TextFormat textFormat)
{
    CaptionedMessageDlg(message, DialogType::Error, QMessageBox::Ok, {QStringLiteral("OK")}, QStringLiteral("ERROR"),
                        textFormat);
}

void ShowMessage(const QString &message)
{
    showBox(message, DialogType::Plain, QMessageBox::Ok, {}, QApplication::applicationDisplayName());
}

int askYesNo(const QString &message)
{
    return showBox(message, DialogType::Confirmation, QMessageBox::Yes | QMessageBox::No, {},
                   QStringLiteral("Confirm"));
}

QString getOpenFileName(QWidget *parent, const QString &filter, const QString &defaultSuffix)
{
    return fileDialog(parent, filter, defaultSuffix, QFileDialog::AcceptOpen);
}

QString getSaveFileName(QWidget *parent, const QString &filter, const QString &defaultSuffix)
{
    return fileDialog(parent, filter, defaultSuffix, QFileDialog::AcceptSave);
}

void setNextAnswer(int modalResult)
{
    state().answers.enqueue(modalResult);
}

void setNextFileName(const QString &fileName)
{
    state().fileNames.enqueue(fileName);
}

void setTestMode(bool on)
{
    state().testMode = on;
}

const QList<ShownDialog> &shownDialogs()
{
    return state().shown;
}

void clearShownDialogs()
{
    TestState &s = state();
    s.shown.clear();
    s.answers.clear();
    s.fileNames.clear();
}

} // namespace Dialogs
