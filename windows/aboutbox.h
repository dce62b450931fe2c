// The about box: product name and version over a rain of green glyphs, the maker's link, an Info
// menu (acknowledgements, uninstall help, licence text) and a picture hidden behind the content.
#pragma once

#include "config/identity.h"
#include "windows/glyphrain.h"
#include "windows/windowdrag.h"

#include <QDialog>
#include <QImage>

class LinkLabel;
class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;

class TAboutBox final : public QDialog
{
    Q_OBJECT

public:
    // programFolder holds license.txt.
    TAboutBox(const AppIdentity &identity, QString programFolder, QWidget *parent = nullptr,
              const QRandomGenerator &random = QRandomGenerator::securelySeeded());

    // tmTimerTimer: one tick of the rain, drawn onto the window's image.
    void tmTimerTimer();
    // The image the rain is drawn on, painted onto the window.
    const QImage &outCanvas() const { return m_outCanvas; }
    // The rain as it stands: its grid, its drops and the ticks it has made.
    const MatrixRain &glyphRain() const { return m_rain; }
    // The surface the rain's grid was reckoned for at the last InitMatrix: the window's outer size then.
    QSize rainArea() const { return {m_bitmapWidth, m_bitmapHeight}; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildWindow();
    void buildMenu();

    // InitMatrix: starts the rain afresh for the window's current outer size and starts its timer.
    void InitMatrix();
    // SetupMatrix: a black image of the window's size and a new grid of drops on it.
    void SetupMatrix();
    // HighDPIImageYukle: "load the high-DPI images", the logo, the hidden picture and the icon.
    void HighDPIImageYukle();
    // TimerEggTimer: one step of the content panel's slide to the right.
    void TimerEggTimer();
    // VirtualImage1DblClick: the double-click on the program icon, which uncovers the hidden picture.
    void VirtualImage1DblClick();
    // ImageEggDblClick: the double-click on the hidden picture, which brings the content panel back.
    void ImageEggDblClick();
    // LicensePrivacyPolicy1Click: the Info menu's "License...", the licence text beside the program.
    void LicensePrivacyPolicy1Click();

    // The widgets; the comment gives each one's object name, by which tests find it.
    QFrame *m_contentPanel = nullptr;         // Panel1: everything that slides away
    QLabel *m_logo = nullptr;                 // Image2
    QFrame *m_iconBevel = nullptr;            // Bevel1
    QLabel *m_programIcon = nullptr;          // VirtualImage1
    QLabel *m_versionLabel = nullptr;         // Label2: product name and version
    QPushButton *m_okButton = nullptr;        // BitBtn1
    QPushButton *m_infoButton = nullptr;      // BitBtn2: opens the Info menu
    LinkLabel *m_homePageLink = nullptr;      // Label5
    QFrame *m_hiddenPicturePanel = nullptr;   // PanelEgg
    QLabel *m_hiddenPicture = nullptr;        // ImageEgg
    QTimer *m_rainTimer = nullptr;            // tmTimer
    QTimer *m_slideTimer = nullptr;           // TimerEgg
    QMenu *m_infoMenu = nullptr;              // PopupMenu1
    QAction *m_creditsAction = nullptr;       // Credits1
    QAction *m_uninstallHelpAction = nullptr; // Howtouninstall1
    QAction *m_licenseAction = nullptr;       // LicensePrivacyPolicy1

    MatrixRain m_rain;
    int m_bitmapWidth = 0; // the window's outer size at the last InitMatrix
    int m_bitmapHeight = 0;
    WindowDrag m_drag;

    QString m_programFolder;
    QImage m_outCanvas;
    bool m_watchingScreen = false;
};
