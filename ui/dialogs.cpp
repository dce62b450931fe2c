// Message boxes and file dialogs, with the queue of answers that tests use in place of a user.
#include "ui/dialogs.h"

#include "base/translation.h"
#include "jobs/outputpath.h"

#include <optional>
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QQueue>

namespace Dialogs {
namespace {

// The queues are consumed from the front and the lists grow at the back, so the nth record
// describes the nth dialog answered. Queued entries take effect even while testMode is off.
struct TestState
{
    bool testMode = false;
    QQueue<int> answers;
    QQueue<QString> fileNames;
    // An entry of nullopt is a queued Cancel, which differs from an empty queue: the latter lets
    // the real box open when test mode is off.
    QQueue<std::optional<QString>> inputs;
    QList<ShownDialog> shown;
    QList<ShownInput> shownInputs;
    QStringList fileDialogFolders;
};

// The static is built on first use and lives until the program ends, so queued answers and records
// carry over from one dialog to the next until clearShownDialogs() empties them.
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

// Whatever is not OK, Yes or No, including no button at all, counts as mrCancel, so a caller gets
// a defined result however the box was closed.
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
    // Recorded before the answer is chosen, so a dialog answered by default shows up in
    // shownDialogs() just like one answered from the queue.
    s.shown.append(dialog);
    if (!s.answers.isEmpty()) {
        return s.answers.dequeue();
    }
    // With nothing queued, a warning box with its OK button yields mrOk (1), while a Yes/No
    // question has no OK and yields mrNo (7).
    return buttons.testFlag(QMessageBox::Ok) ? mrOk : mrNo;
}

int showBox(const QString &message, DialogType type, QMessageBox::StandardButtons buttons,
            const QStringList &buttonCaptions, const QString &windowCaption, Qt::TextFormat textFormat = Qt::AutoText,
            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
{
    // This must come before the box is built, since a test run may not wait for a user. The queued
    // number is returned as it is, without a check that the box has a matching button.
    if (auto answer = testAnswer({message, windowCaption, type, buttonCaptions, textFormat, defaultButton}, buttons)) {
        return *answer;
    }
    QMessageBox box(iconFor(type), windowCaption, message, buttons, QApplication::activeWindow());
    box.setTextFormat(textFormat);
    const QList<QAbstractButton *> shownButtons = box.buttons();
    // The shorter of the two lists ends the loop, so a button beyond the last caption keeps its
    // standard text.
    for (qsizetype i = 0; i < shownButtons.size() && i < buttonCaptions.size(); ++i) {
        shownButtons[i]->setText(buttonCaptions[i]);
    }
    // Escape and the window's close button then count as No, which gives mrNo (7) instead of
    // mrCancel (2).
    if (buttons.testFlag(QMessageBox::No)) {
        box.setEscapeButton(QMessageBox::No);
    }
    if (defaultButton != QMessageBox::NoButton) {
        box.setDefaultButton(defaultButton);
    }
    box.exec();
    return toModalResult(box.standardButton(box.clickedButton()));
}

// The folder of the path in a box, when it exists.
QString folderOf(QString path)
{
    // The output mode mark is split off first, since it is not part of the path: "!/tmp/out.txt"
    // has to lead to the folder /tmp.
    path = expandHome(splitOutputMode(path).path);
    if (path.trimmed().isEmpty()) {
        return {};
    }
    // The file itself need not exist, as with an output file still to be written; its folder must.
    // A path that already names a folder gives that folder, not its parent.
    const QFileInfo file(path);
    const QString folder = file.isDir() ? file.absoluteFilePath() : file.absolutePath();
    return QFileInfo(folder).isDir() ? folder : QString();
}

// The names of the file kinds in the filters of FileFilters, translated where a file dialog shows them.
const char *const FilterNames[] = {TrNoop("Image/Audio Files"), TrNoop("Image Files"), TrNoop("Audio Files"),
                                   TrNoop("Any File"),          TrNoop("Text File"),   TrNoop("HTML File")};

// "Text File (*.txt)" with the name before the patterns translated.
QString translatedFilter(const QString &nameFilter)
{
    // The last " (" is taken, so a name that itself contains parentheses stays whole. In "Text
    // File (*.txt)" it stands at index 9: the 9 characters before it are looked up, and " (*.txt)"
    // is put back unchanged.
    const qsizetype open = nameFilter.lastIndexOf(QStringLiteral(" ("));
    if (open < 0) {
        return nameFilter;
    }
    const QString name = nameFilter.left(open);
    for (const char *known : FilterNames) {
        if (name == QLatin1StringView(known)) {
            return Translate(name) + nameFilter.mid(open);
        }
    }
    // A name that is not in FilterNames keeps its own wording.
    return nameFilter;
}

// "*.txt" gives "txt"; a pattern that names no single extension gives nothing.
QString suffixOf(const QString &nameFilter)
{
    // "Text File (*.txt)": the patterns stand in the parentheses, separated by blanks.
    const qsizetype open = nameFilter.lastIndexOf(QLatin1Char('('));
    const qsizetype close = nameFilter.lastIndexOf(QLatin1Char(')'));
    // A filter without parentheses is taken as a bare list of patterns.
    const QString list = open >= 0 && close > open ? nameFilter.mid(open + 1, close - open - 1) : nameFilter;
    const QStringList patterns = list.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The first pattern decides: "Image Files (*.png *.jpg)" gives "png". The lone "*" of "Any
    // File (*)" does not start with "*." and gives nothing.
    if (patterns.isEmpty() || !patterns.constFirst().startsWith(QStringLiteral("*."))) {
        return {};
    }
    const QString suffix = patterns.constFirst().mid(2);
    // What is left may still hold a wildcard, as "*.*" leaves "*"; that is no usable extension, so
    // the caller's default applies.
    return suffix.contains(QLatin1Char('*')) || suffix.contains(QLatin1Char('?')) ? QString() : suffix;
}

// Shared by the open and save dialogs, which differ in the mode alone. An empty result means that
// no file was chosen.
QString fileDialog(QWidget *parent, const QString &filter, const QString &defaultSuffix, const QString &currentPath,
                   QFileDialog::AcceptMode mode)
{
    TestState &s = state();
    if (s.testMode || !s.fileNames.isEmpty()) {
        // The folder is recorded even when it is empty, so the list keeps one entry for each file
        // dialog answered here.
        s.fileDialogFolders.append(folderOf(currentPath));
        return s.fileNames.isEmpty() ? QString() : s.fileNames.dequeue();
    }
    QFileDialog dialog(parent);
    dialog.setAcceptMode(mode);
    // Opening demands a file that exists; saving must accept a name that does not exist yet.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    prepareFileDialog(dialog, filter, defaultSuffix, currentPath);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

} // namespace

// Shows the message as the caller passes it, without translation; warning() and error() translate
// theirs before calling it.
int CaptionedMessageDlg(const QString &message, DialogType type, QMessageBox::StandardButtons buttons,
                        const QStringList &buttonCaptions, const QString &windowCaption, Qt::TextFormat textFormat,
                        QMessageBox::StandardButton defaultButton)
{
    return showBox(message, type, buttons, buttonCaptions, windowCaption, textFormat, defaultButton);
}

// Messages reach these routines in English where they were composed from stored or raised texts
// (an error's message is also written to files); they are translated here, where the user reads them.
void warning(const QString &message)
{
    CaptionedMessageDlg(TranslateMessage(message), DialogType::Warning, QMessageBox::Ok, {Tr("OK")}, Tr("Warning"));
}

void error(const QString &message, Qt::TextFormat textFormat)
{
    CaptionedMessageDlg(TranslateMessage(message), DialogType::Error, QMessageBox::Ok, {Tr("OK")}, Tr("ERROR"),
                        textFormat);
}

// Neither translates the message nor takes a queued answer, since no result is returned.
QMessageBox *openError(const QString &message, QWidget *parent)
{
    TestState &s = state();
    if (s.testMode) {
        s.shown.append({message, Tr("ERROR"), DialogType::Error, {Tr("OK")}, Qt::PlainText});
    }
    auto *box = new QMessageBox(QMessageBox::Critical, Tr("ERROR"), message, QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    box->button(QMessageBox::Ok)->setText(Tr("OK"));
    // The returned pointer dangles once the box is closed, so a caller that keeps it must watch
    // for its destruction.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return box;
}

void ShowMessage(const QString &message)
{
    showBox(TranslateMessage(message), DialogType::Plain, QMessageBox::Ok, {Tr("OK")},
            QApplication::applicationDisplayName());
}

int askSaveChanges(const QString &name)
{
    const QString message = Tr("Save changes to \"%1\"?").arg(name);
    const QString caption = Tr("Unsaved changes");
    const QStringList captions{Tr("Save"), Tr("Discard"), Tr("Cancel")};
    const QMessageBox::StandardButtons buttons = QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;
    // The flag No stands in for the real buttons here: it makes testAnswer() fall back to mrNo,
    // that is Discard, when test mode is on and nothing is queued.
    if (auto answer =
            testAnswer({message, caption, DialogType::Confirmation, captions, Qt::PlainText, QMessageBox::Save},
                       QMessageBox::No)) {
        // A queued result outside the three promised ones becomes Cancel, for example mrOk (1)
        // turns into mrCancel (2).
        return *answer == mrYes || *answer == mrNo ? *answer : mrCancel;
    }
    QMessageBox box(QMessageBox::Question, caption, message, buttons, QApplication::activeWindow());
    // A name containing markup characters is shown literally instead of being read as rich text.
    box.setTextFormat(Qt::PlainText);
    // Captioned by kind: the platform decides the buttons' order.
    box.button(QMessageBox::Save)->setText(captions.at(0));
    box.button(QMessageBox::Discard)->setText(captions.at(1));
    box.button(QMessageBox::Cancel)->setText(captions.at(2));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    box.exec();
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Save:
        return mrYes;
    case QMessageBox::Discard:
        return mrNo;
    default:
        return mrCancel;
    }
}

int askYesNo(const QString &message)
{
    return showBox(TranslateMessage(message), DialogType::Confirmation, QMessageBox::Yes | QMessageBox::No,
                   {Tr("Yes"), Tr("No")}, Tr("Confirm"));
}

QString getOpenFileName(QWidget *parent, const QString &filter, const QString &defaultSuffix,
                        const QString &currentPath)
{
    return fileDialog(parent, filter, defaultSuffix, currentPath, QFileDialog::AcceptOpen);
}

QString getSaveFileName(QWidget *parent, const QString &filter, const QString &defaultSuffix,
                        const QString &currentPath)
{
    return fileDialog(parent, filter, defaultSuffix, currentPath, QFileDialog::AcceptSave);
}

void prepareFileDialog(QFileDialog &dialog, const QString &filter, const QString &defaultSuffix,
                       const QString &currentPath)
{
    // An empty filter shows every file.
    QStringList filters = filter.isEmpty() ? QStringList() : filter.split(QStringLiteral(";;"));
    // The names are translated before the dialog gets them. The patterns are left alone, so
    // suffixOf() works on the translated filters too.
    for (QString &nameFilter : filters) {
        nameFilter = translatedFilter(nameFilter);
    }
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
    }
    // Connected below, so it runs again while the dialog is open: defaultSuffix is captured by
    // value because this function has returned by then, and the dialog by reference because it is
    // itself the sender.
    const auto followFilter = [&dialog, defaultSuffix](const QString &nameFilter) {
        const QString suffix = suffixOf(nameFilter);
        dialog.setDefaultSuffix(suffix.isEmpty() ? defaultSuffix : suffix);
    };
    // The signal reports later choices, so the first filter's suffix is set by hand. With
    // FileFilters::OutputFilter that is "txt"; switching to "Any File (*)" changes it to the given
    // default.
    followFilter(filters.isEmpty() ? QString() : filters.constFirst());
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, followFilter);
    const QString folder = folderOf(currentPath);
    if (!folder.isEmpty()) {
        dialog.setDirectory(folder);
    }
}

bool inputQuery(const QString &caption, const QString &prompt, QString &value)
{
    TestState &s = state();
    std::optional<QString> answer;
    if (s.testMode || !s.inputs.isEmpty()) {
        // Recorded before value is overwritten, so the record holds the text the box started with.
        s.shownInputs.append({caption, prompt, value});
        if (!s.inputs.isEmpty()) {
            answer = s.inputs.dequeue();
        }
    } else {
        QInputDialog dialog(QApplication::activeWindow());
        dialog.setWindowTitle(caption);
        dialog.setLabelText(prompt);
        dialog.setTextValue(value);
        if (dialog.exec() == QDialog::Accepted) {
            answer = dialog.textValue();
        }
    }
    // No answer means Cancel, whether pressed, queued, or assumed in test mode with an empty
    // queue. Entering an empty text is still an answer and returns true.
    if (!answer) {
        return false;
    }
    value = *answer;
    return true;
}

// One queued result serves one message box, in the order queued. A result that no dialog picks up
// stays for the next one.
void setNextAnswer(int modalResult)
{
    state().answers.enqueue(modalResult);
}

void setNextFileName(const QString &fileName)
{
    state().fileNames.enqueue(fileName);
}

void setNextInput(const std::optional<QString> &answer)
{
    state().inputs.enqueue(answer);
}

const QList<ShownInput> &shownInputs()
{
    return state().shownInputs;
}

// Switching the mode leaves queues and records as they are.
void setTestMode(bool on)
{
    state().testMode = on;
}

// The reference is to the live list: it grows with later dialogs and is emptied by
// clearShownDialogs(), so copy it to compare before and after.
const QList<ShownDialog> &shownDialogs()
{
    return state().shown;
}

const QStringList &fileDialogFolders()
{
    return state().fileDialogFolders;
}

// Drops unused answers along with the records, so leftovers of one test cannot answer the dialogs
// of the next. Test mode itself stays as set.
void clearShownDialogs()
{
    TestState &s = state();
    s.shown.clear();
    s.answers.clear();
    s.fileNames.clear();
    s.inputs.clear();
    s.shownInputs.clear();
    s.fileDialogFolders.clear();
}

} // namespace Dialogs
