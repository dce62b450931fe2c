#include "ui/webview.h"

#include "base/error.h"
#include "base/translation.h"
#include "platform/glsharecontext.h"
#include "platform/moduleplaces.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibrary>
#include <QOpenGLContext>
#include <QStringList>

namespace {

// The browser engine draws through OpenGL contexts shared with one global context, which it would
// have Qt create while the application starts. Loaded later, it finds the context made here instead.
// Where no OpenGL context can be created (a headless session, a missing driver), the context is kept
// all the same, uncreated: the engine then sees that it is not valid and runs with OpenGL switched
// off, where without any global context its start-up report would read the missing context's format
// and crash.
// Qt::AA_ShareOpenGLContexts is not set here: Qt takes it only before the application object exists
// (it warns at every later call), and setting it that early would create the context at start-up.
void shareOpenGLContexts()
{
    if (QOpenGLContext::globalShareContext()) {
        return;
    }
    const GlobalShareContextSetter setGlobalShareContext = findGlobalShareContextSetter();
    if (!setGlobalShareContext) {
        return;
    }
    // Kept until the process ends: the engine shuts down after every widget is gone.
    auto *context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    setGlobalShareContext(context);
}

CreateWebViewFunction loadFactory()
{
    static CreateWebViewFunction factory = nullptr;
    if (factory) {
        return factory;
    }
    QString errors;
    for (const QString &path : WebView::moduleCandidates(QCoreApplication::applicationDirPath())) {
        if (!QFile::exists(path)) {
            continue;
        }
        QLibrary module(path);
        factory = reinterpret_cast<CreateWebViewFunction>(module.resolve(CreateWebViewSymbol));
        if (factory) {
            return factory; // the module stays loaded for the rest of the process
        }
        errors += module.errorString() + QLatin1Char('\n');
    }
    throw AppError(
        QStringLiteral("The built-in browser is not available.\n") +
        (errors.isEmpty()
             ? QString::fromUtf8(TrNoop("Its module %1 was not found.")).arg(QStringLiteral(PW_WEBVIEW_MODULE_NAME))
             : errors.trimmed()));
}

} // namespace

std::unique_ptr<WebView> WebView::create(const QString &dataFolder, QWidget *parent)
{
    shareOpenGLContexts();
    return std::unique_ptr<WebView>(loadFactory()(dataFolder, parent));
}

void WebView::loadModule()
{
    loadFactory();
}

QStringList WebView::moduleCandidates(const QString &programFolder)
{
    return ::moduleCandidates(programFolder, QStringLiteral(PW_WEBVIEW_MODULE_NAME),
                              {QStringLiteral(PW_BUILD_DIR), QStringLiteral(PW_WEBVIEW_FROM_BINDIR),
                               QStringLiteral(PW_WEBVIEW_INSTALL_DIR)});
}
