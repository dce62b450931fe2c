#include "jobs/uistep.h"

#include <exception>
#include <QMetaObject>
#include <QObject>
#include <QThread>

void runUiStep(QObject *context, const std::function<void()> &step)
{
    if (context->thread() == QThread::currentThread()) {
        step();
        return;
    }
    std::exception_ptr error;
    // An exception must not escape a blocking queued call: it would surface on the UI thread.
    QMetaObject::invokeMethod(
        context,
        [&step, &error] {
            try {
                step();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error) {
        std::rethrow_exception(error);
    }
}
