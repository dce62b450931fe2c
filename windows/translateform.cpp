#include "windows/translateform.h"

#include "base/error.h"
#include "config/makeraddresses.h"
#include "i18n/language.h"
#include "platform/restartscript.h"
#include "platform/shell.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/linklabel.h"
#include "ui/pixelfont.h"
#include "ui/slotguard.h"
#include "windows/flags.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>

namespace {

// The built-in language: it is in the list even when no language file is found, and its
// translators are not read from a file. Comparisons with it are case-sensitive.
const QLatin1StringView DesignedLanguage{"English"};
constexpr int FlagSize = 16;
constexpr int ItemHeight = 18;

// Each list item is drawn as its flag at the left edge and its text right of it.
class FlagItemDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        const QString text = index.data(Qt::DisplayRole).toString();
        painter->save();
        // The background is painted here because the base class paint() is not called; the same
        // selected flag picks the matching text colour below.
        painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
        flagIcon(flagImageName(text)).paint(painter, QRect(option.rect.topLeft(), QSize(FlagSize, FlagSize)));
        painter->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
        // The text starts 16 + 2 = 18 pixels from the left edge, clear of the flag.
        painter->drawText(option.rect.adjusted(FlagSize + 2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The base width covers the text, so the flag's 16 pixels are added; the fixed height of
        // 18 leaves 2 pixels beside a 16 pixel flag.
        return {QStyledItemDelegate::sizeHint(option, index).width() + FlagSize, ItemHeight};
    }
};

} // namespace

TTranslateForm::TTranslateForm(SetLanguageFileFunction SetLanguageFile, QString dataFolder, QString programFile,
                               QWidget *parent)
    : QDialog(parent), m_setLanguageFile(std::move(SetLanguageFile)), m_dataFolder(std::move(dataFolder)),
      m_programFile(std::move(programFile))
{
    buildWindow();

    setWindowTitle(Translate(QStringLiteral("Language")));
    m_languageLabel->setText(Translate(QStringLiteral("User Interface Language:")));
    m_translatorsLabel->setText(Translate(QStringLiteral("Translated by:")));
    m_okButton->setText(Translate(QStringLiteral("OK")));
    m_contributeLink->setText(Translate(QStringLiteral("Contribute to Translation")));
    m_restartNote->setText(Translate(QStringLiteral("Another language takes effect when the program restarts.")));
    m_copyAction->setText(Translate(QStringLiteral("Copy")));
    m_selectAllAction->setText(Translate(QStringLiteral("Select All")));

    // The designed item stays, so a file named English.lang.txt adds a second "English".
    addLanguage(DesignedLanguage);
    for (const QString &file : LanguageFiles()) {
        addLanguage(LanguageNameOf(file));
    }
    int selected = m_languageList->findData(DesignedLanguage);
    for (int i = 0; i < m_languageList->count(); ++i) {
        if (m_languageList->itemData(i).toString() == CurrentLanguage()) {
            selected = i;
            break;
        }
    }
    m_languageList->setCurrentIndex(selected);
    ComboBox1Change();
    m_initialLanguage = m_languageList->currentData().toString();

    connect(m_languageList, &QComboBox::currentIndexChanged, this,
            [this] { SlotGuard::guarded([this] { ComboBox1Change(); }); });
    connect(m_okButton, &QPushButton::clicked, this, SlotGuard::slot(this, &TTranslateForm::Button1Click));
    m_contributeLink->onClick = [this] { Label3Click(); };
    connect(m_copyAction, &QAction::triggered, m_translatorsBox, &QPlainTextEdit::copy);
    connect(m_selectAllAction, &QAction::triggered, m_translatorsBox, &QPlainTextEdit::selectAll);
    connect(m_translatorsBox, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_translatorsMenu->popup(m_translatorsBox->viewport()->mapToGlobal(at)); });
}

void TTranslateForm::buildWindow()
{
    setObjectName(QStringLiteral("TranslateForm"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(622, 227);
    setWindowIcon(Icons::get(QStringLiteral("language")));

    // Returns the widget so that naming and placing can be chained in one statement.
    const auto named = [](QWidget *widget, const char *name) {
        widget->setObjectName(QLatin1StringView(name));
        return widget;
    };
    m_languageLabel = new QLabel(this);
    // Longer translations wrap onto a second line instead of being cut off.
    named(m_languageLabel, "Label1")->setGeometry(16, 12, 230, 44);
    setPixelFont(m_languageLabel, 16);
    m_languageLabel->setWordWrap(true);
    m_languageLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_translatorsLabel = new QLabel(this);
    named(m_translatorsLabel, "Label2")->setGeometry(16, 60, 230, 24);
    setPixelFont(m_translatorsLabel, 16);

    // The language is chosen once, at start-up: say so before the user picks one.
    m_restartNote = new QLabel(this);
    named(m_restartNote, "LabelRestartNote")->setGeometry(16, 96, 230, 88);
    setPixelFont(m_restartNote, 13);
    m_restartNote->setWordWrap(true);
    m_restartNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_languageList = new QComboBox(this);
    named(m_languageList, "ComboBox1")->setGeometry(252, 10, 355, 24);
    setPixelFont(m_languageList, 13);
    m_languageList->setItemDelegate(new FlagItemDelegate(m_languageList));
    m_languageList->setIconSize(QSize(FlagSize, FlagSize));

    m_translatorsBox = new QPlainTextEdit(this);
    named(m_translatorsBox, "RichEdit1")->setGeometry(252, 36, 355, 151);
    setPixelFont(m_translatorsBox, 16);
    m_translatorsBox->setReadOnly(true);
    m_translatorsBox->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_translatorsBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_translatorsBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette buttonFace = m_translatorsBox->palette();
    // The box takes the button colour as its background, which sets it apart from a field that can
    // be edited.
    buttonFace.setColor(QPalette::Base, buttonFace.color(QPalette::Button));
    m_translatorsBox->setPalette(buttonFace);
    m_translatorsBox->setContextMenuPolicy(Qt::CustomContextMenu);

    m_separator = new QFrame(this);
    // The fixed layout adds up to the window height: the line fills row 187, and the button row
    // runs from 188 for 39 pixels, to 227.
    named(m_separator, "Panel2")->setGeometry(0, 187, 622, 1);
    m_separator->setFrameShape(QFrame::HLine);
    m_separator->setFrameShadow(QFrame::Sunken);
    m_buttonRow = new QFrame(this);
    named(m_buttonRow, "Panel1")->setGeometry(0, 188, 622, 39);

    m_contributeLink = new LinkLabel(m_buttonRow);
    named(m_contributeLink, "Label3")->setGeometry(16, 0, 300, 39);
    // The palette's own link colour, which a dark theme keeps readable.
    m_contributeLink->setForegroundRole(QPalette::Link);
    m_contributeLink->setToolTip(TranslationPageUrl());

    m_okButton = new QPushButton(m_buttonRow);
    // The button begins at 622 - 172 - 4 = 446 and ends 4 pixels short of the right edge.
    named(m_okButton, "Button1")->setGeometry(622 - 172 - 4, 3, 172, 33);
    m_okButton->setIcon(Icons::get(QStringLiteral("tick_button")));
    m_okButton->setDefault(true);

    m_translatorsMenu = new QMenu(this);
    m_translatorsMenu->setObjectName(QStringLiteral("PopupMenu1"));
    m_copyAction = m_translatorsMenu->addAction(Icons::get(QStringLiteral("copy")), QString());
    m_copyAction->setObjectName(QStringLiteral("Copy1"));
    m_selectAllAction = m_translatorsMenu->addAction(QString());
    m_selectAllAction->setObjectName(QStringLiteral("SelectAll1"));
}

void TTranslateForm::addLanguage(const QString &name)
{
    // Each language under its own name, as its speakers look for it; the file's name is the item's data.
    // A sorted list: alphabetical without regard to case, an equal name after the ones already there.
    const QString shown = nativeLanguageName(name);
    int at = 0;
    while (at < m_languageList->count() &&
           QString::compare(m_languageList->itemText(at), shown, Qt::CaseInsensitive) <= 0) {
        ++at;
    }
    m_languageList->insertItem(at, flagIcon(flagImageName(name)), shown, name);
}

void TTranslateForm::ComboBox1Change()
{
    const QString selected = m_languageList->currentData().toString();
    QString translators;
    if (selected != DesignedLanguage) {
        try {
            const QStringList lines =
                ReadLanguageLines(LanguagesFolder() + QLatin1Char('/') + selected + QStringLiteral(".lang.txt"));
            translators = FindTranslation(QStringLiteral("INFO:Translated By"), lines);
        } catch (const std::exception &) {
            translators.clear(); // an unreadable file shows no translators
        }
    } else {
        translators = QStringLiteral("Bralmen");
    }
    QStringList names;
    for (const QString &name : translators.split(QLatin1Char(','))) {
        names.append(name.trimmed());
    }
    m_translatorsBox->setPlainText(names.join(QLatin1Char('\n')));
}

bool askRestartApplication()
{
    // Any result other than mrYes counts as a refusal.
    return Dialogs::CaptionedMessageDlg(Translate(QStringLiteral("Restart Application?")),
                                        Dialogs::DialogType::Confirmation, QMessageBox::Yes | QMessageBox::No,
                                        {Translate(QStringLiteral("Yes")), Translate(QStringLiteral("No"))},
                                        Translate(QStringLiteral("Confirmation"))) == Dialogs::mrYes;
}

void TTranslateForm::Button1Click()
{
    const QString selected = m_languageList->currentData().toString();
    if (selected == m_initialLanguage) {
        close();
        return;
    }
    if (!askRestartApplication()) {
        return;
    }
    m_setLanguageFile(selected + QStringLiteral(".lang.txt"));
    QCoreApplication::processEvents();
    // A script that cannot be written raises here, before the program is asked to end.
    const RestartCommand restart = writeRestartScript(m_dataFolder, m_programFile);
    QCoreApplication::processEvents();
    if (!Shell::startDetached(restart.program, restart.arguments)) {
        throw AppError(QStringLiteral("The program could not be started again"));
    }
    QCoreApplication::processEvents();
    QCoreApplication::exit(0);
}

void TTranslateForm::Label3Click()
{
    Shell::openUrl(QUrl(TranslationPageUrl())); // a desktop that cannot open it says nothing
}
