// The update information: a small JSON document on the maker's site naming the latest release, for
// example {"version": "1.4", "url": "https://www.bralmen.com/promptwright/download/"}, fetched
// in the background so that start-up never waits for it.
#pragma once

#include <functional>
#include <optional>
#include <QByteArrayView>
#include <QObject>
#include <QString>

class QThread;

struct UpdateInfo
{
    QString version; // the latest release's version text, for example 1.4
    QString url;     // its download address; empty when the document names none or one that is not http(s)
};

// nullopt when the document is not an object with a version text.
std::optional<UpdateInfo> parseUpdateInfo(QByteArrayView json);

// Whether the version text names a later release than current ("1.10" is later than "1.9").
bool isNewerVersion(const QString &candidate, const QString &current);

// Fetches the document once on a worker thread and hands the result to the callback on the thread
// that started it; nullopt when it could not be had. Waits for the worker when destroyed first.
class UpdateCheck final : public QObject
{
    Q_OBJECT

public:
    using Done = std::function<void(const std::optional<UpdateInfo> &info)>;

    explicit UpdateCheck(QObject *parent = nullptr);
    ~UpdateCheck() override;

    void start(const QString &url, Done done);

private:
    QThread *m_thread = nullptr;
    std::optional<UpdateInfo> m_result;
    Done m_done;
};
