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
              QRandomGenerator random = QRandomGenerator::securelySeeded());

    QFrame *Panel1 = nullptr;
    QLabel *Image2 = nullptr;
    QFrame *Bevel1 = nullptr;
    QLabel *VirtualImage1 = nullptr;
    QLabel *Label2 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    LinkLabel *Label5 = nullptr;
    QFrame *PanelEgg = nullptr;
    QLabel *ImageEgg = nullptr;
    QTimer *tmTimer = nullptr;
    QTimer *TimerEgg = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Credits1 = nullptr;
    QAction *Howtouninstall1 = nullptr;
    QAction *LicensePrivacyPolicy1 = nullptr;

    MatrixRain rain;
    int bitmapWidth = 0;
    int bitmapHeight = 0;
    WindowDrag drag;

    void InitMatrix();
    void SetupMatrix();
    void HighDPIImageYukle(); // "load the high-DPI image"
    void tmTimerTimer();
    void TimerEggTimer();
    void VirtualImage1DblClick();
    void ImageEggDblClick();
    void LicensePrivacyPolicy1Click();
    // The image the rain is drawn on, painted onto the window.
    const QImage &outCanvas() const { return m_outCanvas; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildWindow();
    void buildMenu();

    QString m_programFolder;
    QImage m_outCanvas;
    bool m_watchingScreen = false;
};
