// The "Home" tab: one prompt put together (model, prompt, input file, output file with its
// overwrite switch) and the buttons that queue it or turn it into a scheduled task.
#pragma once

#include "ui/promptdraft.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class InputList;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class ModelNames;
class Settings;

class HomeTab final : public QWidget
{
    Q_OBJECT

public:
    // names: the model list every model box of the window shows.
    HomeTab(Settings &settings, ModelNames &names, QWidget *parent = nullptr);

    // The prompt as the program hands it on: the box's text with CR LF line breaks.
    QString promptText() const;
    // Everything "Run" queues: the model, the prompt, the input and the output file.
    PromptDraft draft() const;
    // Replaces the prompt, as a dropped file's marker does.
    void setPrompt(const QString &text);
    // Puts a kept draft back: the prompt, the system instructions and the input file.
    void restoreDraft(const QString &prompt, const QString &system, const QString &input);
    // The draft's schema and further inputs, kept beside it.
    void restoreDraftExtras(const QString &schema, const QStringList &moreInputs);
    // The system instructions as they are sent: the box's text with CR LF line breaks.
    QString systemText() const;
    // Chooses the model at index in the model box (-1: none).
    void selectModel(int index);
    // Chooses the last model of that name, when there is one.
    void selectModelNamed(const QString &name);
    // Puts a path into the output box, which also sets the Overwrite and Append boxes from its mark.
    void setOutputFile(const QString &path);

private:
    // The controls; the comment gives each one's object name, which tests find it by.
    QComboBox *m_modelBox;                // ComboBox1
    QToolButton *m_editModelButton;       // ButtonEditModel
    QLabel *m_promptLengthLabel;          // Label16
    QPlainTextEdit *m_systemEdit;         // MemoSystem: system instructions sent with the prompt
    QPlainTextEdit *m_promptEdit;         // Memo1
    QPushButton *m_readFileButton;        // ButtonReadFile
    QPushButton *m_readAddressButton;     // ButtonReadURL
    QPushButton *m_readBrowserPageButton; // Button2
    QLineEdit *m_inputEdit;               // EditVision
    QPushButton *m_browseInputButton;     // ButtonBrowseImageAudio
    InputList *m_moreInputsList;          // ListMoreInputs (+ "Add", "Remove"): the inputs after EditVision
    QLineEdit *m_schemaEdit;              // EditSchema: the JSON Schema the answer must follow
    QPushButton *m_browseSchemaButton;    // ButtonBrowseSchema
    QLineEdit *m_outputEdit;              // EditDest
    QCheckBox *m_overwriteBox;            // CheckBoxOverwrite
    QCheckBox *m_appendBox;               // CheckBoxAppend: a leading "+": the answer is added to the end of the file
    QPushButton *m_browseOutputButton;    // ButtonBrowseOutputFile
    QPushButton *m_runButton;             // ButtonAddToQ
    QPushButton *m_scheduleButton;        // ButtonSchedule

Q_SIGNALS:
    // "Edit" beside the model box, with the model box's position.
    void editModelRequested(int index);
    // "Run" and "Schedule" after their input checks passed.
    void addToQueueRequested();
    void scheduleRequested();
    // The prompt, the system instructions or the input file changed: the draft kept across restarts.
    void draftChanged();

private:
    void buildLayout();
    void connectHandlers();
    // The three checks shared by "Run" and "Schedule": warns, focuses the box at fault and answers false.
    bool checkInputs();

    void ComboBox1Change();
    void ButtonEditModelClick();
    void Memo1Change();
    void ButtonBrowseImageAudioClick();
    void ButtonBrowseOutputFileClick();
    void CheckBoxOverwriteClick();
    void CheckBoxAppendClick();
    void EditDestChange();
    void ButtonAddToQClick();
    void ButtonScheduleClick();

    // The three "Read Prompt from ..." buttons (hometab_sources.cpp): each writes a prompt marker.
    void connectSourceButtons();
    void ButtonReadFileClick();
    void ButtonReadURLClick();
    void Button2Click();
    void askMarkerAddress(const QString &caption, const QString &markerStart);

    Settings &m_settings;
};
