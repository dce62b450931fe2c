// QtKeychain's jobs, all on one thread of their own that lives as long as the program: QtKeychain
// keeps one queue of jobs for the process, which must stay on a thread with a running event loop (a
// run's worker ends with its run). Callers wait for their job. No insecure fallback, so a key is
// never written in clear.
#include "platform/keyring.h"

#include <functional>
#include <qt6keychain/keychain.h>
#include <QEventLoop>
#include <QThread>

namespace {

QObject *keyringContext()
{
    // Never deleted: the thread ends with the process.
    static QObject *const context = [] {
        auto *thread = new QThread;
        thread->setObjectName(QStringLiteral("keyring"));
        thread->start();
        auto *object = new QObject;
        object->moveToThread(thread);
        return object;
    }();
    return context;
}

KeyringOutcome onKeyringThread(const std::function<KeyringOutcome()> &work)
{
    QObject *context = keyringContext();
    if (QThread::currentThread() == context->thread()) {
        return work();
    }
    KeyringOutcome outcome;
    QMetaObject::invokeMethod(context, [&] { outcome = work(); }, Qt::BlockingQueuedConnection);
    return outcome;
}

KeyringOutcome runJob(QKeychain::Job &job)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    KeyringOutcome outcome;
    switch (job.error()) {
    case QKeychain::NoError:
        outcome.ok = true;
        return outcome;
    case QKeychain::NoBackendAvailable:
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::OtherError:
        outcome.storeUnavailable = true;
        break;
    default:
        break;
    }
    outcome.error = job.errorString();
    return outcome;
}

} // namespace

KeyringOutcome readKeyringEntry(const QString &service, const QString &account, SecretBytes *secret)
{
    return onKeyringThread([&] {
        QKeychain::ReadPasswordJob job(service);
        job.setKey(account);
        KeyringOutcome outcome = runJob(job);
        if (outcome.ok) {
            QByteArray bytes = job.binaryData();
            *secret = SecretBytes(QByteArrayView(bytes));
            wipeMemory(bytes.data(), size_t(bytes.size()));
        }
        return outcome;
    });
}

KeyringOutcome writeKeyringEntry(const QString &service, const QString &account, const SecretBytes &secret)
{
    return onKeyringThread([&] {
        QKeychain::WritePasswordJob job(service);
        job.setKey(account);
        QByteArray bytes(secret.data(), qsizetype(secret.size()));
        job.setBinaryData(bytes);
        KeyringOutcome outcome = runJob(job);
        wipeMemory(bytes.data(), size_t(bytes.size()));
        return outcome;
    });
}

KeyringOutcome deleteKeyringEntry(const QString &service, const QString &account)
{
    return onKeyringThread([&] {
        QKeychain::DeletePasswordJob job(service);
        job.setKey(account);
        KeyringOutcome outcome = runJob(job);
        if (!outcome.ok && job.error() == QKeychain::EntryNotFound) {
            outcome.ok = true;
        }
        return outcome;
    });
}
