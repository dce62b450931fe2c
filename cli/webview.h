// The web view of "promptwright serve": a small HTTP server in the serve process, on the same event
// loop as its scheduler, that shows the tasks, the answer history and today's cost, and runs a task
// by hand. Every request needs the data folder's token (cli/webtoken.h): as "Authorization: Bearer",
// or as the cookie that the one-time link "/?token=..." sets. Requests that change something are POSTs
// that also carry the X-Promptwright header or come from the page's own origin. Connections are
// bounded in number, time and size, so no client keeps the scheduler from its runs.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class QHttpServerRequest;
class QTcpServer;
class QTcpSocket;
class RunCore;

namespace cli {

// Where the web view listens: "PORT", "ADDRESS:PORT" or "[IPv6]:PORT"; no address: 127.0.0.1.
struct WebAddress
{
    QHostAddress host;
    quint16 port = 0; // 0: a free port chosen by the system
};
// Throws UsageError for a text that names no address and port.
WebAddress parseWebAddress(const QString &text);

// The certificate and private key (PEM files) of --web-tls.
struct WebTls
{
    QString certificate;
    QString key;
};

// One answer of the web view.
struct WebReply
{
    int status = 200;
    QByteArray type = "application/json";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers = {};
};

class WebView final : public QObject
{
    Q_OBJECT

public:
    WebView(RunCore &core, QByteArray token, QObject *parent = nullptr);
    ~WebView() override;

    // Listens on the address. Throws UsageError for an address that is not the machine's own loopback
    // without tls, a certificate or key that cannot be used, or an address that cannot be bound.
    void listen(const WebAddress &address, const std::optional<WebTls> &tls);
    // The token that opens the pages from now on.
    void setToken(QByteArray token) { m_token = std::move(token); }
    // The address of the pages, e.g. "http://127.0.0.1:8765/".
    QString address() const { return m_address; }

    // A run queued through the page or the API: its row of the queue.
    std::function<void(int row)> queued;

    // Answers one request (the whole of it: access, method, route).
    WebReply answer(const QHttpServerRequest &request);

private:
    bool authorised(const QHttpServerRequest &request) const;
    static bool sameOrigin(const QHttpServerRequest &request);
    WebReply route(const QHttpServerRequest &request, const QStringList &path);

    WebReply tasksJson();
    WebReply todayJson();
    WebReply historyJson(const QHttpServerRequest &request);
    WebReply historyEntryReply(const QString &id);
    WebReply filtersJson(); // the task and model names of the history's filters
    WebReply runTask(const QString &name);
    WebReply setEnabled(const QString &name, const QByteArray &body);
    WebReply runPage(const QString &id);
    static WebReply staticFile(const QString &name);
    int taskIndex(const QString &name) const;

    RunCore &m_core;
    QByteArray m_token;
    bool m_tls = false;
    QString m_address;
    std::unique_ptr<QObject> m_server; // the QAbstractHttpServer
};

// A JSON error answer: {"error": message}.
WebReply webError(int status, const QString &message);

} // namespace cli
