/*
 * Fetches a small JSON document on a worker thread, reduces it to a checked version and address,
 * and compares version numbers. UpdateCheck::start() runs the download and parseUpdateInfo() in
 * the worker, which writes the result; the callback reads it after the thread has finished.
 */
#include "windows/updateinfo.h"

#include "ai/httpclient.h"
#include "config/json.h"
#include "ui/slotguard.h"

#include <QThread>
#include <QUrl>
#include <QVersionNumber>

namespace {

constexpr int ConnectionTimeoutMs = 3000;
constexpr int ResponseTimeoutMs = 5000;
constexpr qsizetype MaxVersionLength = 32;

} // namespace

std::optional<UpdateInfo> parseUpdateInfo(QByteArrayView json)
{
    const std::optional<json::Value> document = json::parse(json);
    if (!document || !document->isObject()) {
        return std::nullopt;
    }
    const json::Value *version = document->member(u"version");
    // The length is measured before trimming, so surrounding blanks count towards the 32
    // characters.
    if (version == nullptr || !version->isString() || version->text().trimmed().isEmpty() ||
        version->text().size() > MaxVersionLength) {
        return std::nullopt;
    }
    UpdateInfo info{version->text().trimmed(), {}};
    if (const json::Value *url = document->member(u"url"); url != nullptr && url->isString()) {
        // Only web addresses are handed to the desktop: nothing that would run or open a local file.
        const QUrl address(url->text().trimmed(), QUrl::StrictMode);
        if (address.isValid() && !address.host().isEmpty() &&
            (address.scheme() == QLatin1StringView("https") || address.scheme() == QLatin1StringView("http"))) {
            info.url = address.toString(QUrl::FullyEncoded);
        }
    }
    return info;
}

bool isNewerVersion(const QString &candidate, const QString &current)
{
    const QVersionNumber latest = QVersionNumber::fromString(candidate);
    // A candidate without a leading number is null and never newer. Missing parts count as lower,
    // so 1.4.0 is newer than 1.4.
    return !latest.isNull() && QVersionNumber::compare(latest, QVersionNumber::fromString(current)) > 0;
}

UpdateCheck::UpdateCheck(QObject *parent) : QObject(parent) {}

UpdateCheck::~UpdateCheck()
{
    if (m_thread != nullptr) {
        // The worker writes to members of this object, so it must end before they are destroyed.
        m_thread->wait();
        delete m_thread;
    }
}

void UpdateCheck::start(const QString &url, Done done)
{
    // One object makes one fetch; a later call is ignored together with its callback.
    if (m_thread != nullptr) {
        return;
    }
    m_done = std::move(done);
    m_thread = QThread::create([this, url] {
        try {
            HttpClient client;
            client.setConnectionTimeout(ConnectionTimeoutMs);
            client.setResponseTimeout(ResponseTimeoutMs);
            const HttpResponse response = client.get(url);
            if (response.status == 200) {
                m_result = parseUpdateInfo(response.body);
            }
        } catch (const std::exception &) {
            m_result.reset(); // no update information: nothing is shown
        }
    });
    // Delivered on this object's thread once the worker has ended, so the result is complete.
    connect(m_thread, &QThread::finished, this, [this] { SlotGuard::guarded([this] { m_done(m_result); }); });
    m_thread->start();
}
