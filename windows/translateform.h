// The language window: the user picks the interface language from the language files, sees who
// translated it, and confirms; another language than the one shown at opening restarts the program.
#pragma once

#include <functional>
#include <QDialog>

class LinkLabel;
class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;

// The translated question "Restart Application?" with Yes and No; true for Yes.
bool askRestartApplication();

class TTranslateForm final : public QDialog
{
    Q_OBJECT

public:
    // SetLanguageFile receives the chosen file name just before the restart; dataFolder (ending in a
    // separator) takes the restart script, which starts programFile again.
    using SetLanguageFileFunction = std::function<void(const QString &fileName)>;
    TTranslateForm(SetLanguageFileFunction SetLanguageFile, QString dataFolder, QString programFile,
                   QWidget *parent = nullptr);

    // The item text selected when the window finished opening; OK with it only closes the window.
    QString initialLanguage() const { return m_initialLanguage; }

private:
    void buildWindow();
    void addLanguage(const QString &name);
    // ComboBox1Change: another language picked in the list, whose translators the box then shows.
    void ComboBox1Change();
    // Button1Click: the click on OK, which closes the window or restarts the program in the language picked.
    void Button1Click();
    // Label3Click: the click on "Contribute to Translation", which opens the maker's translation page.
    void Label3Click();

    // The widgets; the comment gives each one's object name, by which tests find it.
    QLabel *m_languageLabel = nullptr;          // Label1: "User Interface Language:"
    QLabel *m_translatorsLabel = nullptr;       // Label2: "Translated by:"
    QLabel *m_restartNote = nullptr;            // LabelRestartNote: the choice takes effect on restart
    QComboBox *m_languageList = nullptr;        // ComboBox1
    QPlainTextEdit *m_translatorsBox = nullptr; // RichEdit1
    QFrame *m_buttonRow = nullptr;              // Panel1
    QFrame *m_separator = nullptr;              // Panel2
    LinkLabel *m_contributeLink = nullptr;      // Label3
    QPushButton *m_okButton = nullptr;          // Button1
    QMenu *m_translatorsMenu = nullptr;         // PopupMenu1
    QAction *m_copyAction = nullptr;            // Copy1
    QAction *m_selectAllAction = nullptr;       // SelectAll1

    // InitialLanguage: the item text selected when the window finished opening.
    QString m_initialLanguage;

    SetLanguageFileFunction m_setLanguageFile;
    QString m_dataFolder;
    QString m_programFile;
};
