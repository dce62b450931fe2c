// The web view on Qt WebEngine, built as a module of its own (see ui/webview.h). Its profile keeps
// cookies, storage and cache in one folder of the program's data folder, "browser", so that a portable
// program folder does not fill up with the engine's Cache, GPUCache and other folders.
#include "ui/webview.h"

#include <QFile>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

// A profile with a storage name writes its settings file at once, where the engine's default storage
// is (below XDG_DATA_HOME, the user's home folder), before its own path can be set. For that moment
// the default is pointed into the data folder, so that a portable program leaves nothing in the home
// folder.
QString browserFolder(const QString &dataFolder)
{
    return dataFolder + QStringLiteral("browser/");
}

QWebEngineProfile *createProfile(const QString &dataFolder)
{
    const bool wasSet = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(browserFolder(dataFolder) + QStringLiteral("WebEngine")));
    auto *profile = new QWebEngineProfile(QStringLiteral("Promptwright"));
    if (wasSet) {
        qputenv("XDG_DATA_HOME", saved);
    } else {
        qunsetenv("XDG_DATA_HOME");
    }
    return profile;
}

class EngineWebView final : public WebView
{
public:
    EngineWebView(const QString &dataFolder, QWidget *parent)
        : m_profile(createProfile(dataFolder)), m_view(new QWebEngineView(parent))
    {
        m_profile->setPersistentStoragePath(browserFolder(dataFolder));
        m_profile->setCachePath(browserFolder(dataFolder));
        m_view->setPage(new QWebEnginePage(m_profile, m_view));
        QObject::connect(m_view, &QWebEngineView::loadFinished, m_view, [this] { m_loaded = true; });
    }

    ~EngineWebView() override
    {
        // The page must go before its profile.
        delete m_view;
        delete m_profile;
    }

    QWidget *widget() override { return m_view; }
    void navigate(const QUrl &url) override { m_view->setUrl(url); }
    QUrl url() const override { return m_view->url(); }
    bool hasLoaded() const override { return m_loaded; }
    void runJavaScript(const QString &script, std::function<void(const QVariant &)> result) override
    {
        m_view->page()->runJavaScript(script, result);
    }

private:
    QWebEngineProfile *m_profile;
    QWebEngineView *m_view;
    bool m_loaded = false;
};

} // namespace

extern "C" Q_DECL_EXPORT WebView *pw_createWebView(const QString &dataFolder, QWidget *parent)
{
    return new EngineWebView(dataFolder, parent);
}
