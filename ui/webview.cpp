#include "ui/webview.h"

#include "config/error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QStringList>

// Qt's own setter of the context every later OpenGL context shares with (exported, not in the public headers).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace {

// The browser engine draws through OpenGL contexts shared with one global context, which it would
// have Qt create while the application starts. Loaded later, it finds the context made here instead.
void shareOpenGLContexts()
{
    if (!QOpenGLContext::globalShareContext()) {
        // Kept until the process ends: the engine shuts down after every widget is gone.
        auto *context = new QOpenGLContext;
        context->setFormat(QSurfaceFormat::defaultFormat());
        if (context->create()) {
            qt_gl_set_global_share_context(context);
        } else {
            // No OpenGL here (a headless session, a missing driver): the engine falls back to drawing
            // in software, but its start-up report would read the missing context and crash, so it
            // is switched off.
            delete context;
            QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
        }
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// Beside the program (the build folder), one level up (the test programs' folder), the module folder
// of an installation relative to the program, then the module folder of the configured installation.
QStringList moduleCandidates()
{
    const QString name = QStringLiteral(PW_WEBVIEW_MODULE_NAME);
    const QDir programDir(QCoreApplication::applicationDirPath());
    return {programDir.filePath(name), programDir.filePath(QStringLiteral("../") + name),
            programDir.filePath(QStringLiteral(PW_WEBVIEW_FROM_BINDIR "/") + name),
            QStringLiteral(PW_WEBVIEW_INSTALL_DIR "/") + name};
}

CreateWebViewFunction loadFactory()
{
    static CreateWebViewFunction factory = nullptr;
    if (factory) {
        return factory;
    }
    QString errors;
    for (const QString &path : moduleCandidates()) {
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
    throw AppError(QStringLiteral("The built-in browser is not available.\n") +
                   (errors.isEmpty()
                        ? QStringLiteral("Its module %1 was not found.").arg(QStringLiteral(PW_WEBVIEW_MODULE_NAME))
                        : errors.trimmed()));
}

} // namespace

std::unique_ptr<WebView> WebView::create(const QString &dataFolder, QWidget *parent)
{
    shareOpenGLContexts();
    return std::unique_ptr<WebView>(loadFactory()(dataFolder, parent));
}
