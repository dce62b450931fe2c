// The embedded web view behind an interface of its own. The browser engine lives in a module that
// is loaded only when the first view is made, so that starting the program neither loads nor
// starts the engine.
#pragma once

#include <functional>
#include <memory>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

class QWidget;

class WebView
{
public:
    virtual ~WebView() = default;

    // The view's widget; it belongs to the parent given at creation.
    virtual QWidget *widget() = 0;
    virtual void navigate(const QUrl &url) = 0;
    virtual QUrl url() const = 0;
    // False until the view's first page load has ended (well or not): until then the view holds only
    // the empty document it was created with, and no script result is asked of it.
    virtual bool hasLoaded() const = 0;
    // Runs script in the loaded page; result receives its value on the user-interface thread.
    virtual void runJavaScript(const QString &script, std::function<void(const QVariant &)> result) = 0;

    // A view whose stored data (cookies, storage, cache) goes to dataFolder. Throws AppError when the
    // browser engine's module cannot be loaded.
    static std::unique_ptr<WebView> create(const QString &dataFolder, QWidget *parent);
    // Loads the browser engine's module now, for a caller that must fail at once rather than show a
    // browser without a page. Throws AppError when it cannot be loaded.
    static void loadModule();

    // Where the module is looked for, in this order, by a program in programFolder: the build folder
    // (only for a program inside it), the program's own folder, the module folder of an installation
    // relative to the program, then that of the configured installation.
    static QStringList moduleCandidates(const QString &programFolder);
};

// The module's one entry point, looked up by this name.
using CreateWebViewFunction = WebView *(*)(const QString &dataFolder, QWidget *parent);
inline constexpr char CreateWebViewSymbol[] = "pw_createWebView";
