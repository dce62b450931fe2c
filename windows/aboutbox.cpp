#include "windows/aboutbox.h"

#include "config/makeraddresses.h"
#include "i18n/language.h"
#include "platform/editor.h"
#include "platform/shell.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/linklabel.h"
#include "ui/pixelfont.h"
#include "ui/popupmenu.h"
#include "ui/slotguard.h"

#include <cmath>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

// The rain's drawing surface: glyphs written with an opaque black background, as a text cell.
class ImageCanvas final : public RainCanvas
{
public:
    explicit ImageCanvas(QImage &image) : m_painter(&image)
    {
        QFont font = m_painter.font();
        font.setPixelSize(MatrixRain::charHeight - 2);
        m_painter.setFont(font);
    }
    void eraseCell(const QRect &cell) override { m_painter.fillRect(cell, Qt::black); }
    void writeGlyph(QPoint topLeft, QChar glyph, QColor colour) override
    {
        const QFontMetrics metrics = m_painter.fontMetrics();
        m_painter.fillRect(QRect(topLeft, QSize(metrics.horizontalAdvance(glyph), metrics.height())), Qt::black);
        m_painter.setPen(colour);
        m_painter.drawText(QPoint(topLeft.x(), topLeft.y() + metrics.ascent()), QString(glyph));
    }

private:
    QPainter m_painter;
};

void setColours(QWidget *widget, const QColor &background, const QColor &text)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Button, QColor(48, 48, 48)); // white captions need a dark button face
    widget->setPalette(palette);
    widget->setAutoFillBackground(background.isValid());
}

} // namespace

TAboutBox::TAboutBox(const AppIdentity &identity, QString programFolder, QWidget *parent, QRandomGenerator random)
    : QDialog(parent), rain(random), m_programFolder(std::move(programFolder))
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    buildWindow();

    rain.MatrixAlphabet = QStringLiteral("zaz");
    InitMatrix();
    setWindowTitle(Translate(QStringLiteral("About %s")).replace(QStringLiteral("%s"), identity.ProductName));
    Label2->setText(identity.ProductName + QLatin1Char(' ') + identity.AppVersion);
    BitBtn1->setText(Translate(QStringLiteral("OK")));
    BitBtn2->setText(Translate(QStringLiteral("Info")));
    Credits1->setText(Translate(QStringLiteral("Acknowledgements...")));
    Howtouninstall1->setText(Translate(QStringLiteral("How to uninstall...")));
    LicensePrivacyPolicy1->setText(Translate(QStringLiteral("License...")));
    HighDPIImageYukle();
    PanelEgg->move((width() - PanelEgg->width()) / 2, (height() - PanelEgg->height()) / 2);
}

void TAboutBox::buildWindow()
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(446, 374);
    setColours(this, Qt::black, Qt::white);

    PanelEgg = new QFrame(this);
    PanelEgg->setObjectName(QStringLiteral("PanelEgg"));
    PanelEgg->resize(324, 220);
    PanelEgg->hide();
    ImageEgg = new QLabel(PanelEgg);
    ImageEgg->setObjectName(QStringLiteral("ImageEgg"));
    ImageEgg->setGeometry(2, 3, 320, 214);
    ImageEgg->setScaledContents(true);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(48, 42, 350, 291);
    setColours(Panel1, Qt::black, Qt::white);

    Image2 = new QLabel(Panel1);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(3, 3, 344, 105);
    Image2->setScaledContents(true);
    Bevel1 = new QFrame(Panel1);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(9, 122, 34, 34);
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    VirtualImage1 = new QLabel(Panel1);
    VirtualImage1->setObjectName(QStringLiteral("VirtualImage1"));
    VirtualImage1->setGeometry(10, 123, 32, 32);
    Label2 = new QLabel(Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(49, 122, 290, 40);
    Label2->setTextFormat(Qt::PlainText);
    Label2->setWordWrap(true);
    setPixelFont(Label2, 16);

    BitBtn1 = new QPushButton(Panel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(49, 226, 122, 33);
    setPixelFont(BitBtn1, 16);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(Panel1);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(177, 226, 122, 33);
    setPixelFont(BitBtn2, 16);
    BitBtn2->setIcon(Icons::get(QStringLiteral("arrow")));
    BitBtn2->setLayoutDirection(Qt::RightToLeft); // the arrow on the button's right

    Label5 = new LinkLabel(Panel1);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setGeometry(0, 291 - 24, 350, 20);
    Label5->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    setPixelFont(Label5, 13, {.underline = true});
    setColours(Label5, QColor(), QColor(0, 255, 0));
    Label5->setText(MakerSiteName());
    Label5->setToolTip(HomePageUrl());

    tmTimer = new QTimer(this);
    tmTimer->setObjectName(QStringLiteral("tmTimer"));
    TimerEgg = new QTimer(this);
    TimerEgg->setObjectName(QStringLiteral("TimerEgg"));
    TimerEgg->setInterval(5);
    buildMenu();

    connect(tmTimer, &QTimer::timeout, this, SlotGuard::slot(this, &TAboutBox::tmTimerTimer));
    connect(TimerEgg, &QTimer::timeout, this, SlotGuard::slot(this, &TAboutBox::TimerEggTimer));
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { PopupBelowButton(BitBtn2, PopupMenu1); });
    Label5->onClick = [] { Shell::openUrl(QUrl(HomePageUrl())); };

    // Presses and moves on the labels, pictures and panels reach the window itself, which drags.
    for (QWidget *part :
         {static_cast<QWidget *>(this), static_cast<QWidget *>(VirtualImage1), static_cast<QWidget *>(ImageEgg)}) {
        part->installEventFilter(this);
    }
}

void TAboutBox::buildMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Credits1 = PopupMenu1->addAction(QString());
    Credits1->setObjectName(QStringLiteral("Credits1"));
    Howtouninstall1 = PopupMenu1->addAction(QString());
    Howtouninstall1->setObjectName(QStringLiteral("Howtouninstall1"));
    LicensePrivacyPolicy1 = PopupMenu1->addAction(QString());
    LicensePrivacyPolicy1->setObjectName(QStringLiteral("LicensePrivacyPolicy1"));
    // The results of opening pages are not examined: a desktop that cannot open them says nothing.
    connect(Credits1, &QAction::triggered, this, [] { Shell::openUrl(QUrl(CreditsPageUrl())); });
    connect(Howtouninstall1, &QAction::triggered, this, [] { Shell::openUrl(QUrl(UninstallHelpUrl())); });
    connect(LicensePrivacyPolicy1, &QAction::triggered, this,
            SlotGuard::slot(this, &TAboutBox::LicensePrivacyPolicy1Click));
}

void TAboutBox::InitMatrix()
{
    rain.FrameCounter = 0;
    const QSize outer = frameGeometry().size().expandedTo(size());
    bitmapWidth = outer.width();
    bitmapHeight = outer.height();
    SetupMatrix();
    tmTimer->start(50);
}

void TAboutBox::SetupMatrix()
{
    m_outCanvas = QImage(frameGeometry().size().expandedTo(size()), QImage::Format_RGB32);
    m_outCanvas.fill(Qt::black);
    rain.SetupMatrix(bitmapWidth, bitmapHeight);
    update();
}

void TAboutBox::HighDPIImageYukle()
{
    const qreal ratio = devicePixelRatioF();
    QPixmap logo = QIcon(QStringLiteral(":/pictures/logo.svg")).pixmap(QSize(344, 105), ratio);
    Image2->setPixmap(logo);
    ImageEgg->setPixmap(QIcon(QStringLiteral(":/pictures/cat.svg")).pixmap(QSize(320, 214), ratio));
    VirtualImage1->setPixmap(Icons::appIcon().pixmap(QSize(32, 32), ratio));
}

void TAboutBox::tmTimerTimer()
{
    {
        ImageCanvas canvas(m_outCanvas);
        rain.StepMatrix(canvas);
    }
    update();
}

void TAboutBox::VirtualImage1DblClick()
{
    if (TimerEgg->isActive()) {
        return;
    }
    PanelEgg->show();
    const QScreen *primary = QGuiApplication::primaryScreen();
    const QScreen *own = screen();
    const qreal systemDpi = primary ? primary->logicalDotsPerInch() : 96.0;
    const qreal windowDpi = own ? own->logicalDotsPerInch() : systemDpi;
    // nearbyint rounds a half to the even neighbour.
    TimerEgg->setInterval(qMax(1, int(std::nearbyint(5.0 * systemDpi / windowDpi))));
    TimerEgg->start();
}

void TAboutBox::TimerEggTimer()
{
    Panel1->move(Panel1->x() + 5, Panel1->y());
    if (Panel1->x() > width()) {
        TimerEgg->stop();
    }
}

void TAboutBox::ImageEggDblClick()
{
    if (TimerEgg->isActive()) {
        return;
    }
    PanelEgg->hide();
    Panel1->move((width() - Panel1->width()) / 2, Panel1->y());
}

void TAboutBox::LicensePrivacyPolicy1Click()
{
    const QString path = m_programFolder + QStringLiteral("/license.txt");
    if (QFileInfo(path).isFile()) {
        openInTextEditor(path);
        return;
    }
    Dialogs::CaptionedMessageDlg(Translate(QStringLiteral("File not found!")), Dialogs::DialogType::Error,
                                 QMessageBox::Ok, {}, Translate(QStringLiteral("License")));
}

bool TAboutBox::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == VirtualImage1) {
            SlotGuard::guarded([this] { VirtualImage1DblClick(); });
        } else if (watched == ImageEgg) {
            SlotGuard::guarded([this] { ImageEggDblClick(); });
        }
    }
    if (watched == this) {
        drag.handle(this, event);
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.drawImage(0, 0, m_outCanvas);
}

void TAboutBox::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    SetupMatrix();
}

void TAboutBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_watchingScreen && windowHandle() != nullptr) {
        m_watchingScreen = true;
        // On a screen of another density the rain starts afresh and the pictures are drawn anew.
        connect(windowHandle(), &QWindow::screenChanged, this, [this] {
            SlotGuard::guarded([this] {
                InitMatrix();
                HighDPIImageYukle();
            });
        });
    }
}
