/*
 * Shows the About window: a content panel over an animated rain of glyphs, with a picture hidden
 * behind the panel. The constructor builds the widgets first, since starting the rain, setting the
 * captions and loading the pictures all use them. From then on m_rainTimer has m_rain draw each
 * step into m_outCanvas, and paintEvent merely copies that image to the window. Double-clicks
 * caught by eventFilter slide the panel away and bring it back, and both are ignored while
 * m_slideTimer is running.
 */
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
    // The painter stays open on the image for the canvas's whole life, so the image must outlive
    // the canvas and must not be replaced meanwhile.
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
        // Clears the area the new glyph takes up, as wide as its advance and as high as the font;
        // otherwise the glyph drawn there before would show through.
        m_painter.fillRect(QRect(topLeft, QSize(metrics.horizontalAdvance(glyph), metrics.height())), Qt::black);
        m_painter.setPen(colour);
        // drawText places the baseline, not the top edge, so the ascent is added: a cell top at 20
        // with an ascent of 11 puts the baseline at 31.
        m_painter.drawText(QPoint(topLeft.x(), topLeft.y() + metrics.ascent()), QString(glyph));
    }

private:
    QPainter m_painter;
};

// The button face is dark whatever colours are passed.
void setColours(QWidget *widget, const QColor &background, const QColor &text)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Button, QColor(48, 48, 48)); // white captions need a dark button face
    widget->setPalette(palette);
    // An invalid background, as passed for the home page link, turns filling off, so the parent's
    // colour shows behind the text.
    widget->setAutoFillBackground(background.isValid());
}

} // namespace

TAboutBox::TAboutBox(const AppIdentity &identity, QString programFolder, QWidget *parent,
                     const QRandomGenerator &random)
    : QDialog(parent), m_rain(random), m_programFolder(std::move(programFolder))
{
    // Closing only hides the window; the object remains until its owner or parent deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    buildWindow();

    m_rain.MatrixAlphabet = QStringLiteral("zaz");
    InitMatrix();
    // The translated text keeps a literal %s, which QString::arg would not recognise, so it is
    // replaced as plain text.
    setWindowTitle(Translate(QStringLiteral("About %s")).replace(QStringLiteral("%s"), identity.ProductName));
    m_versionLabel->setText(identity.ProductName + QLatin1Char(' ') + identity.AppVersion);
    m_okButton->setText(Translate(QStringLiteral("OK")));
    m_infoButton->setText(Translate(QStringLiteral("Info")));
    m_creditsAction->setText(Translate(QStringLiteral("Acknowledgements...")));
    m_uninstallHelpAction->setText(Translate(QStringLiteral("How to uninstall...")));
    m_licenseAction->setText(Translate(QStringLiteral("License...")));
    HighDPIImageYukle();
    // Centred at (446 - 324) / 2 = 61 and (374 - 220) / 2 = 77, which puts the picture wholly
    // behind the content panel, whose area runs from 48 to 398 across and from 42 to 333 down.
    m_hiddenPicturePanel->move((width() - m_hiddenPicturePanel->width()) / 2,
                               (height() - m_hiddenPicturePanel->height()) / 2);
}

void TAboutBox::buildWindow()
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(446, 374);
    setColours(this, Qt::black, Qt::white);

    // Created before m_contentPanel and therefore below it in the stacking order. Created after
    // it, the picture would cover the panel as soon as it is shown.
    m_hiddenPicturePanel = new QFrame(this);
    m_hiddenPicturePanel->setObjectName(QStringLiteral("PanelEgg"));
    m_hiddenPicturePanel->resize(324, 220);
    m_hiddenPicturePanel->hide();
    m_hiddenPicture = new QLabel(m_hiddenPicturePanel);
    m_hiddenPicture->setObjectName(QStringLiteral("ImageEgg"));
    m_hiddenPicture->setGeometry(2, 3, 320, 214);
    m_hiddenPicture->setScaledContents(true);

    m_contentPanel = new QFrame(this);
    m_contentPanel->setObjectName(QStringLiteral("Panel1"));
    m_contentPanel->setGeometry(48, 42, 350, 291);
    setColours(m_contentPanel, Qt::black, Qt::white);

    m_logo = new QLabel(m_contentPanel);
    m_logo->setObjectName(QStringLiteral("Image2"));
    m_logo->setGeometry(3, 3, 344, 105);
    m_logo->setScaledContents(true);
    m_iconBevel = new QFrame(m_contentPanel);
    m_iconBevel->setObjectName(QStringLiteral("Bevel1"));
    m_iconBevel->setGeometry(9, 122, 34, 34);
    m_iconBevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    m_programIcon = new QLabel(m_contentPanel);
    m_programIcon->setObjectName(QStringLiteral("VirtualImage1"));
    m_programIcon->setGeometry(10, 123, 32, 32);
    m_versionLabel = new QLabel(m_contentPanel);
    m_versionLabel->setObjectName(QStringLiteral("Label2"));
    m_versionLabel->setGeometry(49, 122, 290, 40);
    m_versionLabel->setTextFormat(Qt::PlainText);
    m_versionLabel->setWordWrap(true);
    setPixelFont(m_versionLabel, 16);

    m_okButton = new QPushButton(m_contentPanel);
    m_okButton->setObjectName(QStringLiteral("BitBtn1"));
    m_okButton->setGeometry(49, 226, 122, 33);
    setPixelFont(m_okButton, 16);
    m_okButton->setDefault(true);
    m_infoButton = new QPushButton(m_contentPanel);
    m_infoButton->setObjectName(QStringLiteral("BitBtn2"));
    m_infoButton->setGeometry(177, 226, 122, 33);
    setPixelFont(m_infoButton, 16);
    m_infoButton->setIcon(Icons::get(QStringLiteral("arrow")));
    m_infoButton->setLayoutDirection(Qt::RightToLeft); // the arrow on the button's right

    m_homePageLink = new LinkLabel(m_contentPanel);
    m_homePageLink->setObjectName(QStringLiteral("Label5"));
    m_homePageLink->setGeometry(0, 291 - 24, 350, 20);
    m_homePageLink->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    setPixelFont(m_homePageLink, 13, {.underline = true});
    setColours(m_homePageLink, QColor(), QColor(0, 255, 0));
    m_homePageLink->setText(MakerSiteName());
    m_homePageLink->setToolTip(HomePageUrl());

    m_rainTimer = new QTimer(this);
    m_rainTimer->setObjectName(QStringLiteral("tmTimer"));
    m_slideTimer = new QTimer(this);
    m_slideTimer->setObjectName(QStringLiteral("TimerEgg"));
    // A starting value only: VirtualImage1DblClick sets the interval anew before each slide.
    m_slideTimer->setInterval(5);
    buildMenu();

    connect(m_rainTimer, &QTimer::timeout, this, SlotGuard::slot(this, &TAboutBox::tmTimerTimer));
    connect(m_slideTimer, &QTimer::timeout, this, SlotGuard::slot(this, &TAboutBox::TimerEggTimer));
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_infoButton, &QPushButton::clicked, this, [this] { PopupBelowButton(m_infoButton, m_infoMenu); });
    m_homePageLink->onClick = [] { Shell::openUrl(QUrl(HomePageUrl())); };

    // Presses and moves on the labels, pictures and panels reach the window itself, which drags.
    for (QWidget *part : {static_cast<QWidget *>(this), static_cast<QWidget *>(m_programIcon),
                          static_cast<QWidget *>(m_hiddenPicture)}) {
        // The window watches its own events for dragging and the two pictures for double-clicks;
        // eventFilter tells them apart.
        part->installEventFilter(this);
    }
}

// The actions are created without text, and the constructor gives them their translated captions
// afterwards.
void TAboutBox::buildMenu()
{
    m_infoMenu = new QMenu(this);
    m_infoMenu->setObjectName(QStringLiteral("PopupMenu1"));
    m_creditsAction = m_infoMenu->addAction(QString());
    m_creditsAction->setObjectName(QStringLiteral("Credits1"));
    m_uninstallHelpAction = m_infoMenu->addAction(QString());
    m_uninstallHelpAction->setObjectName(QStringLiteral("Howtouninstall1"));
    m_licenseAction = m_infoMenu->addAction(QString());
    m_licenseAction->setObjectName(QStringLiteral("LicensePrivacyPolicy1"));
    // The results of opening pages are not examined: a desktop that cannot open them says nothing.
    connect(m_creditsAction, &QAction::triggered, this, [] { Shell::openUrl(QUrl(CreditsPageUrl())); });
    connect(m_uninstallHelpAction, &QAction::triggered, this, [] { Shell::openUrl(QUrl(UninstallHelpUrl())); });
    connect(m_licenseAction, &QAction::triggered, this, SlotGuard::slot(this, &TAboutBox::LicensePrivacyPolicy1Click));
}

// Starts the rain from its first frame, at construction and again after a change of screen. The
// sizes must be stored before SetupMatrix, which hands them to m_rain. Starting a timer that
// already runs just restarts its 50 ms period.
void TAboutBox::InitMatrix()
{
    m_rain.FrameCounter = 0;
    // The frame can be larger than the client area, and the larger measure is taken in each
    // direction: a client of 446 by 374 in a frame of 448 by 402 gives 448 by 402.
    const QSize outer = frameGeometry().size().expandedTo(size());
    m_bitmapWidth = outer.width();
    m_bitmapHeight = outer.height();
    SetupMatrix();
    m_rainTimer->start(50);
}

// Makes a new black image and lays the rain out again. The image is measured here, while the rain
// gets the size InitMatrix stored, so InitMatrix has to run first.
void TAboutBox::SetupMatrix()
{
    m_outCanvas = QImage(frameGeometry().size().expandedTo(size()), QImage::Format_RGB32);
    // A new QImage holds undefined pixels until it is filled.
    m_outCanvas.fill(Qt::black);
    m_rain.SetupMatrix(m_bitmapWidth, m_bitmapHeight);
    update();
}

// Renders the pictures for the current screen's density, so it has to run again when that changes.
// At a ratio of 2 the logo is drawn with 688 by 210 pixels and still takes up 344 by 105 on the
// window.
void TAboutBox::HighDPIImageYukle()
{
    const qreal ratio = devicePixelRatioF();
    QPixmap logo = QIcon(QStringLiteral(":/pictures/logo.svg")).pixmap(QSize(344, 105), ratio);
    m_logo->setPixmap(logo);
    m_hiddenPicture->setPixmap(QIcon(QStringLiteral(":/pictures/cat.svg")).pixmap(QSize(320, 214), ratio));
    m_programIcon->setPixmap(Icons::appIcon().pixmap(QSize(32, 32), ratio));
}

void TAboutBox::tmTimerTimer()
{
    {
        // The block closes the canvas's painter before the repaint is requested, so none is open
        // on m_outCanvas when paintEvent reads it or SetupMatrix replaces it.
        ImageCanvas canvas(m_outCanvas);
        m_rain.StepMatrix(canvas);
    }
    update();
}

// Shows the picture behind the panel, then starts sliding the panel off to the right.
void TAboutBox::VirtualImage1DblClick()
{
    if (m_slideTimer->isActive()) {
        return;
    }
    m_hiddenPicturePanel->show();
    const QScreen *primary = QGuiApplication::primaryScreen();
    const QScreen *own = screen();
    const qreal systemDpi = primary ? primary->logicalDotsPerInch() : 96.0;
    const qreal windowDpi = own ? own->logicalDotsPerInch() : systemDpi;
    // nearbyint rounds a half to the even neighbour.
    m_slideTimer->setInterval(qMax(1, int(std::nearbyint(5.0 * systemDpi / windowDpi))));
    m_slideTimer->start();
}

// One step of the slide. From x = 48 in a window 446 wide, the panel is past the edge after 80
// steps, at 448, and the timer stops; that also lets double-clicks through again.
void TAboutBox::TimerEggTimer()
{
    m_contentPanel->move(m_contentPanel->x() + 5, m_contentPanel->y());
    if (m_contentPanel->x() > width()) {
        m_slideTimer->stop();
    }
}

void TAboutBox::ImageEggDblClick()
{
    if (m_slideTimer->isActive()) {
        return;
    }
    m_hiddenPicturePanel->hide();
    // Back to the starting place: (446 - 350) / 2 = 48. The slide never changes y, so it is kept.
    m_contentPanel->move((width() - m_contentPanel->width()) / 2, m_contentPanel->y());
}

void TAboutBox::LicensePrivacyPolicy1Click()
{
    const QString path = m_programFolder + QStringLiteral("/license.txt");
    // A folder of that name fails this test just as an absent file does, and both lead to the
    // message below.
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
        if (watched == m_programIcon) {
            SlotGuard::guarded([this] { VirtualImage1DblClick(); });
        } else if (watched == m_hiddenPicture) {
            SlotGuard::guarded([this] { ImageEggDblClick(); });
        }
    }
    if (watched == this) {
        // The drag helper only looks on: the event still goes through the normal handling below.
        m_drag.handle(this, event);
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Covers any part of the window that the image does not reach.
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
    // The native window does not exist in the constructor, so the connection waits for the first
    // showing that has one. The flag prevents a second connection on later showings, which would
    // restart the rain more than once per change.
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
