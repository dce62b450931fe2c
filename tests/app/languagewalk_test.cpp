// Every window, tab, menu and message of the program in each shipped language: no English text that
// the language file could translate (or that is a text of the program the file lacks), and no text
// cut by its widget. A failure names the text and the widget, so that a text added without a
// translation is found at once.
#include "app/appform.h"
#include "i18n/language.h"
#include "i18n/languagecheck.h"
#include "i18n/programtexts.h"
#include "queue/queuemodel.h"
#include "tests/app/appfixture.h"
#include "ui/queuetab.h"
#include "windows/aboutbox.h"
#include "windows/feedbackform.h"
#include "windows/newversion.h"
#include "windows/settingswindow.h"
#include "windows/translateform.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTabBar>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>

namespace {

using testsupport::child;

// The texts of the active language file, the program's texts, and what the walk found wrong.
class Walk
{
public:
    // Collects the keys that have a translation, from lines of the form {key}translation. In
    // "{Save}Sichern" the brace closes at 5, so mid(1, 4) gives "Save". A line that ends at the
    // brace has no translation and is not counted.
    explicit Walk(const QString &languageFile)
    {
        for (const QString &line : ReadLanguageLines(languageFile)) {
            const qsizetype close = line.indexOf(QLatin1Char('}'));
            if (line.startsWith(QLatin1Char('{')) && close > 0 && close + 1 < line.size()) {
                m_translated.insert(line.mid(1, close - 1));
            }
        }
        const QStringList &texts = ProgramTexts();
        m_programTexts = QSet<QString>(texts.cbegin(), texts.cend());
    }

    // A text as the user reads it: an English key the file translates, or a text of the program the
    // file lacks, is a fault.
    void text(const QString &shown, const QString &where)
    {
        // Mnemonic marks go first, since the same text may appear with "&" on a button and without
        // it elsewhere.
        const QString plain = withoutMnemonic(shown);
        if (plain.trimmed().isEmpty()) {
            return;
        }
        // The first case is a program text that has no entry in the file. The second is a text
        // that the language file would still change, so it was shown untranslated. A translation
        // that equals its English key passes both, and so does text known to neither, such as a
        // model's name.
        if (m_programTexts.contains(plain) && !m_translated.contains(plain)) {
            // Giving both values to one arg() call fills them in a single pass. With chained calls
            // a "%1" inside the shown text would be taken for a place marker.
            problem(QStringLiteral("no translation: \"%1\" in %2").arg(plain, where));
        } else if (TranslateMessage(plain) != plain) {
            problem(QStringLiteral("English text: \"%1\" in %2").arg(plain, where));
        }
    }

    void cut(bool isCut, const QString &shown, const QString &where)
    {
        if (isCut) {
            problem(QStringLiteral("text cut: \"%1\" in %2").arg(withoutMnemonic(shown), where));
        }
    }

    // Laid-out controls grow with their texts, and the window with them: a window that no longer
    // fits the screen cuts its texts at the screen's edge.
    void fitsScreen(const QWidget *window)
    {
        const QRect screen = window->screen()->availableGeometry();
        // The larger of what the layout needs and what was set as the minimum. The actual width is
        // compared as well, because a window can be wider than its minimum. With a hint of 900, a
        // minimum of 1000 and a screen of 800, the report says 1000 or more.
        const QSize needed = window->minimumSizeHint().expandedTo(window->minimumSize());
        if (needed.width() > screen.width() || window->width() > screen.width()) {
            problem(QStringLiteral("window wider than the screen (%1 > %2): %3")
                        .arg(qMax(needed.width(), window->width()))
                        .arg(screen.width())
                        .arg(name(window)));
        }
    }

    void problem(const QString &text)
    {
        // The main window is walked once for each tab, so the same fault turns up again and again;
        // it is listed once.
        if (!m_problems.contains(text)) {
            m_problems.append(text);
        }
    }

    // Every text of a window and its children; the room of those on screen.
    void window(QWidget *root)
    {
        text(root->windowTitle(), name(root));
        fitsScreen(root);
        QList<QWidget *> widgets = root->findChildren<QWidget *>();
        // findChildren() goes down through all levels but leaves out the root itself.
        widgets.prepend(root);
        for (QWidget *widget : std::as_const(widgets)) {
            // Texts on hidden pages are still checked for their translation. Their room is not
            // measured, because a widget that is not shown may not have its final size yet.
            widgetTexts(widget, widget->isVisible());
        }
        QList<QAction *> actions = root->findChildren<QAction *>();
        for (QWidget *widget : std::as_const(widgets)) {
            // A widget can carry actions that belong to an object outside this window, so these
            // are added to the root's own. An action met twice does no harm, as problem() drops
            // repeats.
            actions.append(widget->actions());
        }
        for (const QAction *action : std::as_const(actions)) {
            text(action->text(), QStringLiteral("action ") + action->objectName());
            text(action->toolTip(), QStringLiteral("tooltip of action ") + action->objectName());
        }
    }

    void message(const Dialogs::ShownDialog &shown)
    {
        // Each line is looked up by itself, and a run of line breaks counts as one separator:
        // "A\r\n\r\nB" gives "A" and "B".
        for (const QString &line : shown.message.split(QRegularExpression(QStringLiteral("[\r\n]+")))) {
            text(line, QStringLiteral("message box"));
        }
        text(shown.windowCaption, QStringLiteral("message box caption"));
        for (const QString &caption : shown.buttonCaptions) {
            text(caption, QStringLiteral("message box button"));
        }
    }

    const QStringList &problems() const { return m_problems; }

private:
    // In Qt "&&" stands for a real ampersand and a single "&" marks the shortcut letter. The pairs
    // are parked as \x01 while the single ones are removed, so "&Save && Close" becomes "Save &
    // Close".
    static QString withoutMnemonic(QString text)
    {
        text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
        text.remove(QLatin1Char('&'));
        text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
        return text;
    }

    // Names a widget for the report by its nearest named ancestor, skipping unnamed containers
    // between them: an edit "edtName" in a nameless frame on "TabX" gives "TabX/edtName". A widget
    // without a name goes by its class.
    static QString name(const QWidget *widget)
    {
        QString path = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                      : widget->objectName();
        for (const QWidget *parent = widget->parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
            if (!parent->objectName().isEmpty()) {
                return parent->objectName() + QLatin1Char('/') + path;
            }
        }
        return path;
    }

    // Checks one widget in the first branch that fits its class, so the order counts: QHeaderView
    // is itself a QAbstractItemView and has to be tried before it. Room is measured for labels,
    // buttons and tab bars; the other kinds are checked for translation only.
    void widgetTexts(QWidget *widget, bool onScreen)
    {
        const QString where = name(widget);
        text(widget->toolTip(), QStringLiteral("tooltip of ") + where);
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            // Rich text is reduced to the words the user sees, since a string with tags in it
            // would match no key and would measure too wide.
            const QString shown = Qt::mightBeRichText(label->text())
                                      ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                                      : label->text();
            text(shown, where);
            if (onScreen && !shown.isEmpty()) {
                // The margin counts on both sides and the indent on one. An unset indent is -1,
                // which qMax turns into 0 so that it does not add room.
                const int room = label->contentsRect().width() - 2 * label->margin() - qMax(label->indent(), 0);
                // Wrapped text is cut when it needs more height than there is, with one pixel of
                // tolerance; unwrapped text when its line is wider than the room. A line of 120
                // pixels in a room of 110 is reported.
                cut(label->wordWrap()
                        ? label->heightForWidth(label->contentsRect().width()) > label->contentsRect().height() + 1
                        : label->fontMetrics().horizontalAdvance(shown) > room,
                    shown, where);
            }
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            text(button->text(), where);
            if (onScreen && !button->text().isEmpty()) {
                const QString shown = withoutMnemonic(button->text());
                // Text width plus 6 pixels for padding, and the icon with a gap of 4 where there
                // is one: a text of 60 with an icon of 16 needs 86.
                int needed = button->fontMetrics().horizontalAdvance(shown) + 6;
                if (!button->icon().isNull()) {
                    needed += button->iconSize().width() + 4;
                }
                if (qobject_cast<QCheckBox *>(button) != nullptr) {
                    // A check box draws its indicator beside the text, and that is not an icon.
                    // Its size hint includes the indicator, so it replaces the sum above, less 2
                    // pixels of slack.
                    needed = button->sizeHint().width() - 2;
                }
                cut(needed > button->contentsRect().width(), shown, where);
            }
        } else if (auto *group = qobject_cast<QGroupBox *>(widget)) {
            text(group->title(), where);
        } else if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            text(edit->placeholderText(), QStringLiteral("placeholder of ") + where);
        } else if (auto *tabs = qobject_cast<QTabBar *>(widget)) {
            for (int i = 0; i < tabs->count(); ++i) {
                text(tabs->tabText(i), where);
                text(tabs->tabToolTip(i), QStringLiteral("tooltip of ") + where);
                // The icon's width is added whether or not the tab has an icon, so the estimate
                // errs on the wide side.
                const int needed = tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)) + tabs->iconSize().width();
                cut(onScreen && needed > tabs->tabRect(i).width(), tabs->tabText(i), where);
            }
        } else if (auto *header = qobject_cast<QHeaderView *>(widget); header != nullptr && header->model()) {
            for (int i = 0; i < header->count(); ++i) {
                text(header->model()->headerData(i, header->orientation()).toString(), where);
            }
        } else if (auto *view = qobject_cast<QAbstractItemView *>(widget); view != nullptr && view->model()) {
            const QAbstractItemModel *model = view->model();
            // rowCount() without a parent covers the top level, so the children of tree rows are
            // not read.
            for (int row = 0; row < model->rowCount(); ++row) {
                for (int column = 0; column < model->columnCount(); ++column) {
                    text(model->index(row, column).data().toString(), where);
                }
            }
        }
    }

    QSet<QString> m_translated;
    QSet<QString> m_programTexts;
    QStringList m_problems;
};

// Runs once per shipped language. The parameter is the name of the language, which is also the
// first part of its file's name and what CurrentLanguage() must return.
class LanguageWalkTest : public AppFormTest, public ::testing::WithParamInterface<const char *>
{
protected:
    void SetUp() override
    {
        AppFormTest::SetUp();
        QDir(m_folder.path()).mkdir(QStringLiteral("Languages"));
        const QDir shipped(QStringLiteral(PW_SOURCE_DIR "/i18n/Languages"));
        for (const QString &name : shipped.entryList(QDir::Files)) {
            ASSERT_TRUE(QFile::copy(shipped.filePath(name), m_folder.path() + QStringLiteral("/Languages/") + name));
        }
        // For "German" this writes LanguageFile=German.lang.txt. Both the copied files and this
        // setting have to be in place before the test calls start().
        writeSettings(QByteArray("LanguageFile=") + GetParam() + ".lang.txt\r\n");
    }

    void TearDown() override
    {
        // The loaded language belongs to the whole process and not to the window. Loading from an
        // empty folder keeps this language from reaching the next test.
        LoadLanguageFor({}, m_empty.path(), 1033);
        AppFormTest::TearDown();
    }

    // Handling an event can post further ones, such as a layout request after a resize, so one
    // pass may not be enough before sizes are measured.
    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
        }
    }

    testsupport::TempFolder m_empty;
};

TEST_P(LanguageWalkTest, EveryWindowTabMenuAndMessageIsTranslatedAndUncut)
{
    AppWindow form = start();
    // Checked first, because the walk compares texts with the active language: with another one
    // loaded its findings would mean nothing.
    ASSERT_EQ(CurrentLanguage(), QString::fromUtf8(GetParam()));
    child<QTimer>(form, "Timer1")->stop(); // nothing runs: the rows below only show their states
    Walk walk(LanguageFilePath());

    // A row in each state, as the queue shows them.
    QueueModel &rows = form.core().rows();
    // The rows go straight into the model, numbered 1 to 4 by the row count at the time, so that
    // the text for each of these states is on screen without a run.
    for (const RunStatus status : {RunStatus::Waiting, RunStatus::Working, RunStatus::Finished, RunStatus::Failed}) {
        QueueEntry entry;
        entry.Status = status;
        entry.ID = QString::number(rows.rowCount() + 1);
        rows.appendEntry(entry);
    }
    form->setStatusText(Tr("Finished (%1)").arg(QStringLiteral("12:00:00")));
    child<QLabel>(form, "StatusBarSchedulerPanel")->show();

    form->show();
    // Sizes are only worth measuring once the window is really on screen and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Only the current page counts as visible, so the text room on each page is measured by
    // opening the pages one after the other.
    for (int tab = 0; tab < child<QTabWidget>(form, "PageControl1")->count(); ++tab) {
        child<QTabWidget>(form, "PageControl1")->setCurrentIndex(tab);
        settle();
        walk.window(form.get());
    }
    child<QTabWidget>(form, "PageControl1")->setCurrentIndex(0);

    // The messages of the window's checks and questions, answered by the test.
    Dialogs::clearShownDialogs();
    // An empty prompt and an empty model name make the checks behind the buttons speak up; each
    // click leaves its message in the list of shown dialogs.
    find<QPlainTextEdit>(form.get(), "Memo1")->clear();
    find<QPushButton>(form.get(), "ButtonAddToQ")->click();
    find<QPushButton>(form.get(), "ButtonSaveModel");
    find<QLineEdit>(form.get(), "edtName")->clear();
    find<QPushButton>(form.get(), "ButtonSaveModel")->click();
    find<QPushButton>(form.get(), "ButtonNewModel")->click(); // the cleared name is an edit not saved yet
    find<QPushButton>(form.get(), "ButtonRunTask")->click();
    // The answer is set before the question comes up, and it is No, so the defaults are not
    // restored.
    Dialogs::setNextAnswer(Dialogs::mrNo);
    find<QAction>(form.get(), "ResettoDefaults1")->trigger();
    // Without this bound the loop below could pass on an empty list, having checked no message at
    // all.
    EXPECT_GE(Dialogs::shownDialogs().size(), 4);
    for (const Dialogs::ShownDialog &shown : Dialogs::shownDialogs()) {
        walk.message(shown);
    }

    // The small windows.
    {
        // Each small window lives in a block of its own. It is destroyed at the closing brace,
        // before the next one opens and well before the form that is its parent.
        TTranslateForm language([](const QString &) {}, form->DataFolder(), form->programFile(), form.get());
        language.show();
        settle();
        walk.window(&language);
    }
    {
        TAboutBox about(form->identity(), m_folder.path(), form.get());
        about.show();
        settle();
        walk.window(&about);
    }
    {
        SettingsWindow settings(form->core().settings(), form.get());
        settings.show();
        settle();
        walk.window(&settings);
    }
    {
        TFeedbackForm feedback(form->identity(), form.get());
        feedback.show();
        settle();
        walk.window(&feedback);
    }
    {
        TNewVer notice(QStringLiteral("9.9"), QStringLiteral("http://127.0.0.1:9/"), form->identity().ProductName,
                       form.get());
        // It shows itself and slides open; its texts are measured once it is open.
        const QRect open = notice.geometry();
        // The geometry read right after construction is the final one. While the notice slides its
        // geometry differs, so the walk waits until it is visible and back at that size and place.
        QTRY_VERIFY_WITH_TIMEOUT(notice.isVisible() && notice.geometry() == open, 5000);
        settle();
        walk.window(&notice);
    }
    // Faults are gathered over the whole walk and reported here together, so that one run lists
    // everything a language still lacks.
    EXPECT_TRUE(walk.problems().isEmpty()) << GetParam() << ":\n"
                                           << qPrintable(walk.problems().join(QLatin1Char('\n')));
}

// The lambda puts the language into the test's name, where GoogleTest allows letters, digits and
// underscores only. A further language needs its name added here, spelled as in its file name.
INSTANTIATE_TEST_SUITE_P(ShippedLanguages, LanguageWalkTest,
                         ::testing::Values("German", "French", "Spanish", "Turkish"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
