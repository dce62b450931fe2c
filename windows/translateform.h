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

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *LabelRestartNote = nullptr; // the choice takes effect on restart
    QComboBox *ComboBox1 = nullptr;
    QPlainTextEdit *RichEdit1 = nullptr;
    QFrame *Panel1 = nullptr;
    QFrame *Panel2 = nullptr;
    LinkLabel *Label3 = nullptr;
    QPushButton *Button1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Copy1 = nullptr;
    QAction *SelectAll1 = nullptr;

    // The item text selected when the window finished opening.
    QString InitialLanguage;

    void ComboBox1Change();
    void Button1Click();
    void Label3Click();

private:
    void buildWindow();
    void addLanguage(const QString &name);

    SetLanguageFileFunction m_setLanguageFile;
    QString m_dataFolder;
    QString m_programFile;
};
