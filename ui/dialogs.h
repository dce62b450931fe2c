// Every message box and file dialog of the window goes through here, so that tests can answer them.
#pragma once

#include <optional>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

namespace Dialogs {

// Plain is the platform's simple message box: no icon at all.
enum class DialogType
{
    Warning,
    Error,
    Information,
    Confirmation,
    Plain
};

// Modal results, numbered as the program's callers expect them.
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;

// The shared message dialog: the n-th button gets the n-th caption of the list when there is one.
// Qt::PlainText shows a message that came from outside (an answer body) exactly as it is. The default
// button, which Enter presses, is the platform's choice unless one is given.
int CaptionedMessageDlg(const QString &message, DialogType type, QMessageBox::StandardButtons buttons,
                        const QStringList &buttonCaptions, const QString &windowCaption,
                        Qt::TextFormat textFormat = Qt::AutoText,
                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
// Warning with one OK button captioned "OK" and the window caption "Warning".
void warning(const QString &message);
// Error with one OK button captioned "OK" and the window caption "ERROR".
void error(const QString &message, Qt::TextFormat textFormat = Qt::AutoText);
// An error box like error()'s that is opened without waiting for it to close: the caller goes on while
// it is open. The box deletes itself when closed. In test mode it is recorded as a shown dialog and
// opened all the same (nothing waits for it).
QMessageBox *openError(const QString &message, QWidget *parent);
// The platform's plain message box: no icon, one OK button, captioned with the application title.
void ShowMessage(const QString &message);
// The platform's standard question box (Yes and No); Escape answers No.
int askYesNo(const QString &message);
// "Save changes to "name"?" before unsaved editor contents are replaced: mrYes for Save, mrNo for
// Discard, mrCancel for Cancel (also Escape). A test answers it with those three results.
int askSaveChanges(const QString &name);

// An empty filter shows every file. The file dialogs open in the folder of currentPath, the path already in the box (a leading "!"
// left aside), when that folder exists.
QString getOpenFileName(QWidget *parent, const QString &filter, const QString &defaultSuffix,
                        const QString &currentPath = {});
QString getSaveFileName(QWidget *parent, const QString &filter, const QString &defaultSuffix,
                        const QString &currentPath = {});
// Sets a file dialog up as those two do: its filters (";;" between them), the folder of currentPath,
// and a default suffix that follows the selected filter: the filter's own extension, or
// defaultSuffix for a filter that names none ("Any File (*)").
void prepareFileDialog(QFileDialog &dialog, const QString &filter, const QString &defaultSuffix,
                       const QString &currentPath);

// The platform's text input box: window caption, label and a line pre-filled with value. On OK value
// takes the entered text and the answer is true; Cancel leaves value unchanged and answers false.
bool inputQuery(const QString &caption, const QString &prompt, QString &value);

// Test seam: while answers are queued, dialogs are recorded and answered from the queue
// instead of being shown. An empty file name answers a file dialog with Cancel.
struct ShownDialog
{
    QString message;
    QString windowCaption;
    DialogType type;
    QStringList buttonCaptions;
    Qt::TextFormat textFormat;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};
void setNextAnswer(int modalResult);
void setNextFileName(const QString &fileName);
// The next input box is answered with this text (OK), or with Cancel for nullopt. In test mode an
// input box without a queued answer is cancelled. Every answered input box is recorded.
struct ShownInput
{
    QString caption;
    QString prompt;
    QString value; // the text the line held when the box opened
};
void setNextInput(const std::optional<QString> &answer);
const QList<ShownInput> &shownInputs();
// In test mode nothing is ever shown: a dialog with no queued answer is recorded and answered with
// OK (No where there is no OK button), a file dialog with Cancel.
void setTestMode(bool on);
const QList<ShownDialog> &shownDialogs();
// The folder each file dialog would have opened in, in test mode (empty: the dialog's own choice).
const QStringList &fileDialogFolders();
void clearShownDialogs();

} // namespace Dialogs
