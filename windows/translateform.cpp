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
        painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
        flagIcon(flagImageName(text)).paint(painter, QRect(option.rect.topLeft(), QSize(FlagSize, FlagSize)));
        painter->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
        painter->drawText(option.rect.adjusted(FlagSize + 2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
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
    Label1->setText(Translate(QStringLiteral("User Interface Language:")));
    Label2->setText(Translate(QStringLiteral("Translated by:")));
    Button1->setText(Translate(QStringLiteral("OK")));
    Label3->setText(Translate(QStringLiteral("Contribute to Translation")));
    LabelRestartNote->setText(Translate(QStringLiteral("Another language takes effect when the program restarts.")));
    Copy1->setText(Translate(QStringLiteral("Copy")));
    SelectAll1->setText(Translate(QStringLiteral("Select All")));

    // The designed item stays, so a file named English.lang.txt adds a second "English".
    addLanguage(DesignedLanguage);
    for (const QString &file : LanguageFiles()) {
        addLanguage(LanguageNameOf(file));
    }
    int selected = ComboBox1->findText(DesignedLanguage, Qt::MatchExactly | Qt::MatchCaseSensitive);
    for (int i = 0; i < ComboBox1->count(); ++i) {
        if (ComboBox1->itemText(i) == CurrentLanguage()) {
            selected = i;
            break;
        }
    }
    ComboBox1->setCurrentIndex(selected);
    ComboBox1Change();
    InitialLanguage = ComboBox1->currentText();

    connect(ComboBox1, &QComboBox::currentIndexChanged, this,
            [this] { SlotGuard::guarded([this] { ComboBox1Change(); }); });
    connect(Button1, &QPushButton::clicked, this, SlotGuard::slot(this, &TTranslateForm::Button1Click));
    Label3->onClick = [this] { Label3Click(); };
    connect(Copy1, &QAction::triggered, RichEdit1, &QPlainTextEdit::copy);
    connect(SelectAll1, &QAction::triggered, RichEdit1, &QPlainTextEdit::selectAll);
    connect(RichEdit1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu1->popup(RichEdit1->viewport()->mapToGlobal(at)); });
}

void TTranslateForm::buildWindow()
{
    setObjectName(QStringLiteral("TranslateForm"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(622, 227);
    setWindowIcon(Icons::get(QStringLiteral("language")));

    const auto named = [](QWidget *widget, const char *name) {
        widget->setObjectName(QLatin1StringView(name));
        return widget;
    };
    Label1 = new QLabel(this);
    // Longer translations wrap onto a second line instead of being cut off.
    named(Label1, "Label1")->setGeometry(16, 12, 230, 44);
    setPixelFont(Label1, 16);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2 = new QLabel(this);
    named(Label2, "Label2")->setGeometry(16, 60, 230, 24);
    setPixelFont(Label2, 16);

    // The language is chosen once, at start-up: say so before the user picks one.
    LabelRestartNote = new QLabel(this);
    named(LabelRestartNote, "LabelRestartNote")->setGeometry(16, 96, 230, 88);
    setPixelFont(LabelRestartNote, 13);
    LabelRestartNote->setWordWrap(true);
    LabelRestartNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    ComboBox1 = new QComboBox(this);
    named(ComboBox1, "ComboBox1")->setGeometry(252, 10, 355, 24);
    setPixelFont(ComboBox1, 13);
    ComboBox1->setItemDelegate(new FlagItemDelegate(ComboBox1));
    ComboBox1->setIconSize(QSize(FlagSize, FlagSize));

    RichEdit1 = new QPlainTextEdit(this);
    named(RichEdit1, "RichEdit1")->setGeometry(252, 36, 355, 151);
    setPixelFont(RichEdit1, 16);
    RichEdit1->setReadOnly(true);
    RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette buttonFace = RichEdit1->palette();
    buttonFace.setColor(QPalette::Base, buttonFace.color(QPalette::Button));
    RichEdit1->setPalette(buttonFace);
    RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);

    Panel2 = new QFrame(this);
    named(Panel2, "Panel2")->setGeometry(0, 187, 622, 1);
    Panel2->setFrameShape(QFrame::HLine);
    Panel2->setFrameShadow(QFrame::Sunken);
    Panel1 = new QFrame(this);
    named(Panel1, "Panel1")->setGeometry(0, 188, 622, 39);

    Label3 = new LinkLabel(Panel1);
    named(Label3, "Label3")->setGeometry(16, 0, 300, 39);
    // The palette's own link colour, which a dark theme keeps readable.
    Label3->setForegroundRole(QPalette::Link);
    Label3->setToolTip(TranslationPageUrl());

    Button1 = new QPushButton(Panel1);
    named(Button1, "Button1")->setGeometry(622 - 172 - 4, 3, 172, 33);
    Button1->setIcon(Icons::get(QStringLiteral("tick_button")));
    Button1->setDefault(true);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Copy1 = PopupMenu1->addAction(Icons::get(QStringLiteral("copy")), QString());
    Copy1->setObjectName(QStringLiteral("Copy1"));
    SelectAll1 = PopupMenu1->addAction(QString());
    SelectAll1->setObjectName(QStringLiteral("SelectAll1"));
}

void TTranslateForm::addLanguage(const QString &name)
{
    // A sorted list: alphabetical without regard to case, an equal name after the ones already there.
    int at = 0;
    while (at < ComboBox1->count() && QString::compare(ComboBox1->itemText(at), name, Qt::CaseInsensitive) <= 0) {
        ++at;
    }
    ComboBox1->insertItem(at, flagIcon(flagImageName(name)), name);
}

void TTranslateForm::ComboBox1Change()
{
    const QString selected = ComboBox1->currentText();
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
    RichEdit1->setPlainText(names.join(QLatin1Char('\n')));
}

bool askRestartApplication()
{
    return Dialogs::CaptionedMessageDlg(Translate(QStringLiteral("Restart Application?")),
                                        Dialogs::DialogType::Confirmation, QMessageBox::Yes | QMessageBox::No,
                                        {Translate(QStringLiteral("Yes")), Translate(QStringLiteral("No"))},
                                        Translate(QStringLiteral("Confirmation"))) == Dialogs::mrYes;
}

void TTranslateForm::Button1Click()
{
    const QString selected = ComboBox1->currentText();
    if (selected == InitialLanguage) {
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
