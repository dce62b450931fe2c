/*
 * Accepts connections on one listening socket, turns each request into a WebReply and writes it
 * back, on the event loop of the serve process. listen() builds the listener, plain or TLS, and
 * binds it to an HttpServer that refers back to the view. From then on GuardedListener puts a
 * ConnectionGuard on the sockets within its bound, HttpServer passes requests to answer(), and
 * answer() checks the token, the body size, the path and, for a POST, the origin before route()
 * picks a handler. The listener's connection count is shared with its guards, and m_token is
 * compared anew for each request, so a replaced token counts from the next request on.
 */
#include "cli/webview.h"

#include "base/error.h"
#include "cli/options.h"
#include "cli/webtoken.h"
#include "queue/runcore.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace cli {

namespace {

// Limits that keep one client, or many, from holding the serve process.
constexpr qsizetype MaxBodyBytes = 64 * 1024;
// 65536 + 32768 = 98304 bytes. The guard counts raw bytes and cannot tell headers from body, so
// this bound is the coarse one; answer() applies MaxBodyBytes to the parsed body.
constexpr qsizetype MaxRequestBytes = MaxBodyBytes + 32 * 1024; // a request line, headers and a body
constexpr int MaxConnections = 256;
constexpr int IdleMs = 20000; // from a connection's start or its last answer to its next request's end
// The idle timer starts when a socket is handed over, which QSslServer does after the handshake,
// so the handshake needs a limit of its own.
constexpr int HandshakeMs = 10000;

const QByteArray CookieName = "promptwright_token";

// Counts what a connection sends until it is answered, and ends connections that send too much or
// take too long; one per socket, a child of it.
class ConnectionGuard final : public QObject
{
public:
    // The count behind open belongs to the listener: it goes up here and down in the destructor.
    // As a child of the socket, the guard gives its place back when the socket object is deleted,
    // not already when the connection closes.
    ConnectionGuard(QTcpSocket *socket, int *open) : QObject(socket), m_socket(socket), m_open(open)
    {
        ++*m_open;
        m_idle.setSingleShot(true);
        m_idle.setInterval(IdleMs);
        // abort() drops the connection at once, without waiting for unsent data as
        // disconnectFromHost() would.
        connect(&m_idle, &QTimer::timeout, this, [this] { m_socket->abort(); });
        m_idle.start();
        // Connected before the HTTP server's own handlers, so this one sees the bytes first.
        connect(socket, &QTcpSocket::readyRead, this, [this] { received(); });
        // Bytes going out mean that an answer is under way, so the next request gets a fresh byte
        // count and a fresh 20 seconds. Incoming bytes do not restart the timer: a client that
        // trickles its request is cut off all the same.
        connect(socket, &QTcpSocket::bytesWritten, this, [this] {
            m_received = 0;
            m_idle.start();
        });
    }
    ~ConnectionGuard() override { --*m_open; }

private:
    void received()
    {
        if (m_refused) {
            m_socket->readAll(); // the rest of a request that was refused is not parsed
            return;
        }
        // Adds what waits unread at this moment. The server's handler runs next and has to take
        // those bytes, since any left in the buffer would be counted again at the next readyRead.
        m_received += m_socket->bytesAvailable();
        if (m_received <= MaxRequestBytes) {
            return;
        }
        // Stays set for the rest of the connection, unlike m_received, which the refusal's own
        // bytesWritten puts back to 0.
        m_refused = true;
        // Empties the buffer before the server's handler runs, so it finds nothing to parse and
        // sends no second answer.
        m_socket->readAll();
        const QByteArray body = R"({"error":"the request is larger than 64 KB"})";
        m_socket->write("HTTP/1.1 413 Payload Too Large\r\nContent-Type: application/json\r\nConnection: close\r\n"
                        "Content-Length: " +
                        QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // Closes only after the refusal has been written out; the idle timer still ends a
        // connection whose client does not read it.
        m_socket->disconnectFromHost();
    }

    QTcpSocket *m_socket;
    int *m_open;
    QTimer m_idle;
    qsizetype m_received = 0;
    bool m_refused = false;
};

// A listening socket that puts a guard on every connection it hands to the HTTP server, and drops
// connections beyond the bound.
template <typename Base> class GuardedListener final : public Base
{
public:
    using Base::Base;

    // The server fetches its connections through this virtual method, which makes it the one place
    // where a guard can be attached before the server connects its own handlers.
    QTcpSocket *nextPendingConnection() override
    {
        QTcpSocket *socket = Base::nextPendingConnection();
        if (socket == nullptr) {
            return nullptr;
        }
        // With 256 guards alive the next connection gets none, so it neither raises nor lowers the
        // count. Returning nullptr instead would tell the caller that no connection is pending.
        if (m_open >= MaxConnections) {
            // Handed over all the same (the server owns it), and ended once it is: dropped.
            QTimer::singleShot(0, socket, [socket] { socket->abort(); });
            return socket;
        }
        new ConnectionGuard(socket, &m_open);
        return socket;
    }

private:
    int m_open = 0;
};

class HttpServer final : public QAbstractHttpServer
{
public:
    explicit HttpServer(WebView &view) : m_view(view) {}

protected:
    // Returns true in each case, which tells Qt that the request was handled; that is why
    // missingHandler() can stay empty.
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        WebReply reply;
        // Turns exceptions derived from std::exception into a 500 answer, so that one failing
        // request does not unwind into the event loop that also runs the scheduler.
        try {
            reply = m_view.answer(request);
        } catch (const std::exception &error) {
            reply = webError(500, QString::fromLocal8Bit(error.what()));
        }
        QHttpServerResponder responder = makeResponder(request, socket);
        // The responder writes straight to the socket, so the order is fixed: status line,
        // headers, body. Content-Length has to be given by hand and must match the body, or a
        // client on a kept connection would misjudge where the next answer starts.
        responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
        responder.writeHeader("Content-Type", reply.type);
        responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
        responder.writeHeader("Cache-Control", "no-store");
        responder.writeHeader("X-Content-Type-Options", "nosniff");
        responder.writeHeader("X-Frame-Options", "DENY");
        responder.writeHeader("Referrer-Policy", "no-referrer");
        // The reply's own headers are added to the fixed ones and do not replace them, so a
        // handler should not set one of the names above again.
        for (const auto &[name, value] : std::as_const(reply.headers)) {
            responder.writeHeader(name, value);
        }
        responder.writeBody(reply.body);
        return true;
    }
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    WebView &m_view;
};

QByteArray readPem(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw UsageError{QStringLiteral("--web-tls: cannot read %1: %2").arg(path, file.errorString())};
    }
    return file.readAll();
}

QSslConfiguration tlsConfiguration(const WebTls &tls)
{
    if (!QSslSocket::supportsSsl()) {
        throw UsageError{QStringLiteral("--web-tls: this Qt has no TLS library (%1)")
                             .arg(QSslSocket::sslLibraryBuildVersionString())};
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromData(readPem(tls.certificate));
    if (chain.isEmpty()) {
        throw UsageError{QStringLiteral("--web-tls: %1 holds no PEM certificate").arg(tls.certificate)};
    }
    const QByteArray keyBytes = readPem(tls.key);
    QSslKey key;
    // QSslKey must be told the algorithm and is null when the data does not fit it, so each is
    // tried in turn. No passphrase is passed, which is why an encrypted key ends in the error
    // below.
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        key = QSslKey(keyBytes, algorithm);
        if (!key.isNull()) {
            break;
        }
    }
    if (key.isNull()) {
        throw UsageError{QStringLiteral("--web-tls: %1 holds no unencrypted PEM private key").arg(tls.key)};
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    // Clients are not asked for a certificate; access rests on the token.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

// Brackets keep an IPv6 address apart from the port that follows: ::1 with port 8765 becomes
// [::1]:8765.
QString hostText(const QHostAddress &host)
{
    return host.protocol() == QAbstractSocket::IPv6Protocol ? QLatin1Char('[') + host.toString() + QLatin1Char(']')
                                                            : host.toString();
}

} // namespace

// Splits host from port, then checks each. "8765" has no colon and leaves the host empty, which
// means 127.0.0.1. No names are looked up: apart from "localhost", the host must be a literal
// address.
WebAddress parseWebAddress(const QString &text)
{
    const auto invalid = [&] {
        return UsageError{
            QStringLiteral("--web: \"%1\" is no [ADDRESS:]PORT (such as 8765 or 127.0.0.1:8765)").arg(text)};
    };
    QString hostPart;
    QString portPart = text;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype end = text.indexOf(QStringLiteral("]:"));
        if (end < 0) {
            throw invalid();
        }
        // For "[::1]:8765" end is 4, so the host is the 3 characters from index 1, "::1", and the
        // port starts at index 6.
        hostPart = text.mid(1, end - 1);
        portPart = text.mid(end + 2);
    } else if (const qsizetype colon = text.lastIndexOf(QLatin1Char(':')); colon >= 0) {
        hostPart = text.left(colon);
        portPart = text.mid(colon + 1);
        // The split is at the last colon, so "::1:8765" leaves "::1" here. Without brackets it
        // could be an address with or without a port, so it is refused.
        if (hostPart.contains(QLatin1Char(':'))) {
            throw invalid(); // an IPv6 address goes in brackets
        }
    }
    bool ok = false;
    const uint port = portPart.toUInt(&ok);
    // toUInt() accepts a leading plus sign, hence the separate test. An empty port fails the
    // conversion, while 0 passes and lets the system choose.
    if (!ok || port > 65535 || portPart.startsWith(QLatin1Char('+'))) {
        throw invalid();
    }
    WebAddress address;
    address.port = quint16(port);
    if (hostPart.isEmpty()) {
        address.host = QHostAddress(QHostAddress::LocalHost);
    } else if (hostPart == QLatin1StringView("localhost")) {
        address.host = QHostAddress(QHostAddress::LocalHost);
    } else if (!address.host.setAddress(hostPart)) {
        throw invalid();
    }
    return address;
}

// Builds the JSON by hand, so whatever JSON forbids inside a string is escaped here. Callers may
// append headers to the result, as the 401 and 405 answers do.
WebReply webError(int status, const QString &message)
{
    QByteArray body = "{\"error\":\"";
    for (const QChar c : message) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
            body += '\\';
            body += char(c.unicode());
        } else if (c.unicode() < 0x20) {
            body += "\\u" + QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
        } else {
            body += QString(c).toUtf8();
        }
    }
    body += "\"}";
    return WebReply{status, "application/json", body};
}

WebView::WebView(RunCore &core, QByteArray token, QObject *parent)
    : QObject(parent), m_core(core), m_token(std::move(token))
{
}

// Members are destroyed in reverse order of declaration. m_server is declared last and so goes
// first, while the token and the core reference that its requests use still exist.
WebView::~WebView() = default;

// Checks and builds everything before m_server is set. Until then the local pointer owns the
// server, and the server owns the listener as its parent, so an exception on the way frees both.
void WebView::listen(const WebAddress &address, const std::optional<WebTls> &tls)
{
    if (!address.host.isLoopback() && !tls) {
        throw UsageError{QStringLiteral("--web: %1 is not this machine's loopback address; the pages would be sent "
                                        "unencrypted over the network. Give --web-tls CERT KEY for HTTPS, or keep "
                                        "the default 127.0.0.1 behind a reverse proxy (see the README)")
                             .arg(address.host.toString())};
    }
    auto server = std::make_unique<HttpServer>(*this);
    QTcpServer *listener = nullptr;
    if (tls) {
        auto *sslListener = new GuardedListener<QSslServer>(server.get());
        sslListener->setSslConfiguration(tlsConfiguration(*tls));
        sslListener->setHandshakeTimeout(HandshakeMs);
        listener = sslListener;
        m_tls = true;
    } else {
        listener = new GuardedListener<QTcpServer>(server.get());
    }
    if (!listener->listen(address.host, address.port)) {
        throw UsageError{QStringLiteral("--web: cannot listen on %1:%2: %3")
                             .arg(hostText(address.host))
                             .arg(address.port)
                             .arg(listener->errorString())};
    }
    // bind() expects a socket that is already listening, so it comes after listen() has succeeded.
    server->bind(listener);
    // The port is read back from the listener, because the requested one may be 0 and says nothing
    // about the port the system chose.
    m_address = QStringLiteral("%1://%2:%3/")
                    .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"), hostText(address.host))
                    .arg(listener->serverPort());
    m_server = std::move(server);
}

// A Bearer header decides alone: if its token is wrong, a valid cookie does not help. Another
// scheme, such as Basic, is passed over and the cookies are tried.
bool WebView::authorised(const QHttpServerRequest &request) const
{
    const QByteArray authorization = request.value("Authorization");
    if (authorization.startsWith("Bearer ")) {
        return web::sameToken(authorization.mid(7).trimmed(), m_token);
    }
    for (const auto &[name, value] : request.headers()) {
        if (name.compare("Cookie", Qt::CaseInsensitive) != 0) {
            continue;
        }
        // One Cookie header holds several pairs, as in "a=1; b=2", so each is trimmed after the
        // split. The first pair with the right name decides.
        for (const QByteArray &cookie : value.split(';')) {
            const QByteArray trimmed = cookie.trimmed();
            if (trimmed.startsWith(CookieName + '=')) {
                return web::sameToken(trimmed.mid(CookieName.size() + 1), m_token);
            }
        }
    }
    return false;
}

bool WebView::sameOrigin(const QHttpServerRequest &request)
{
    if (!request.value("X-Promptwright").isEmpty()) {
        return true; // a header that no cross-site form can set, and a cross-site script only after a preflight
    }
    const QByteArray origin = request.value("Origin");
    const QByteArray host = request.value("Host");
    return !origin.isEmpty() && !host.isEmpty() &&
           (origin == "http://" + host || origin == "https://" + host);
}

WebReply WebView::answer(const QHttpServerRequest &request)
{
    const QUrl url = request.url();
    // The one-time link: its token becomes a cookie, and the address without it is loaded.
    const QUrlQuery query(url);
    // Comes before authorised(), since a browser that opens the link has no cookie yet. A wrong
    // token here gives 401 even if the browser holds a valid cookie.
    if (url.path() == QLatin1StringView("/") && query.hasQueryItem(QStringLiteral("token"))) {
        if (!web::sameToken(query.queryItemValue(QStringLiteral("token")).toLatin1(), m_token)) {
            return webError(401, QStringLiteral("the token is not this data folder's"));
        }
        // No expiry is given, so this is a session cookie. It holds the token itself; once
        // setToken() has changed m_token, the browser needs a new link.
        QByteArray cookie = CookieName + '=' + m_token + "; Path=/; HttpOnly; SameSite=Strict";
        if (m_tls) {
            cookie += "; Secure";
        }
        return WebReply{303, "text/plain", "", {{"Set-Cookie", cookie}, {"Location", "/"}}};
    }
    if (!authorised(request)) {
        WebReply reply = webError(401, QStringLiteral("this page needs the data folder's token"));
        reply.headers.append(qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Bearer")));
        return reply;
    }
    // Catches what the guard lets through: a body of 70000 bytes with short headers stays under
    // 98304 in total but exceeds 65536.
    if (request.body().size() > MaxBodyBytes) {
        return webError(413, QStringLiteral("the request is larger than 64 KB"));
    }
    // Each part of the path decoded on its own, so a task's name may hold a "/" as %2F.
    QStringList path;
    // The encoded form keeps %2F apart from a real slash: "/api/tasks/a%2Fb/run" splits into four
    // parts, the third decoding to "a/b". Empty parts are skipped, so "/" gives an empty list.
    const QString encoded = url.path(QUrl::FullyEncoded);
    for (const QString &part : encoded.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QByteArray bytes = QByteArray::fromPercentEncoding(part.toLatin1());
        const QString text = QString::fromUtf8(bytes);
        // fromUtf8() replaces malformed bytes instead of failing. Encoding the text again then
        // gives other bytes, which reveals the damage.
        if (text.toUtf8() != bytes) {
            return webError(400, QStringLiteral("the address is not UTF-8"));
        }
        for (const QChar c : text) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
                return webError(400, QStringLiteral("the address holds a control character"));
            }
        }
        path.append(text);
    }
    const bool post = request.method() == QHttpServerRequest::Method::Post;
    // Only a POST is tested for its origin, so a route that changes something must demand POST in
    // route(); under GET it would skip this check.
    if (post && !sameOrigin(request)) {
        return webError(403, QStringLiteral("a request that changes something needs the X-Promptwright header or "
                                            "the page's own origin"));
    }
    return route(request, path);
}

WebReply WebView::route(const QHttpServerRequest &request, const QStringList &path)
{
    const bool get = request.method() == QHttpServerRequest::Method::Get ||
                     request.method() == QHttpServerRequest::Method::Head;
    const bool post = request.method() == QHttpServerRequest::Method::Post;
    // Runs the handler only for an allowed method, otherwise answers 405 with the Allow header.
    // The handler is called before only() returns, so the lambdas below may capture locals by
    // reference.
    const auto only = [&](bool allowed, const std::function<WebReply()> &handler, const char *method) {
        if (!allowed) {
            WebReply reply = webError(405, QStringLiteral("use %1").arg(QLatin1StringView(method)));
            reply.headers.append(qMakePair(QByteArray("Allow"), QByteArray(method)));
            return reply;
        }
        return handler();
    };
    // value() gives an empty string when the part is missing, so short paths need no test here;
    // path[2] and path[3] are read only after the size has been checked.
    const QString first = path.value(0);
    if (first == QLatin1StringView("api")) {
        const QString what = path.value(1);
        if (what == QLatin1StringView("tasks") && path.size() == 2) {
            return only(get, [this] { return tasksJson(); }, "GET");
        }
        if (what == QLatin1StringView("tasks") && path.size() == 4 && path[3] == QLatin1StringView("run")) {
            return only(post, [&] { return runTask(path[2]); }, "POST");
        }
        if (what == QLatin1StringView("tasks") && path.size() == 4 && path[3] == QLatin1StringView("enabled")) {
            return only(post, [&] { return setEnabled(path[2], request.body()); }, "POST");
        }
        if (what == QLatin1StringView("history") && path.size() == 2) {
            return only(get, [&] { return historyJson(request); }, "GET");
        }
        // Must stand before the route for a single entry, which would otherwise take "filters" for
        // an entry's id.
        if (what == QLatin1StringView("history") && path.size() == 3 && path[2] == QLatin1StringView("filters")) {
            return only(get, [this] { return filtersJson(); }, "GET");
        }
        if (what == QLatin1StringView("history") && path.size() == 3) {
            return only(get, [&] { return historyEntryReply(path[2]); }, "GET");
        }
        if (what == QLatin1StringView("today") && path.size() == 2) {
            return only(get, [this] { return todayJson(); }, "GET");
        }
        return webError(404, QStringLiteral("no such address"));
    }
    if (path.isEmpty() || (path.size() == 1 && first == QLatin1StringView("history"))) {
        return only(get, [&] { return staticFile(path.isEmpty() ? QStringLiteral("index.html")
                                                                : QStringLiteral("history.html")); },
                    "GET");
    }
    if (first == QLatin1StringView("static") && path.size() == 2) {
        return only(get, [&] { return staticFile(path[1]); }, "GET");
    }
    if (first == QLatin1StringView("runs") && path.size() == 2) {
        return only(get, [&] { return runPage(path[1]); }, "GET");
    }
    return webError(404, QStringLiteral("no such address"));
}

// Finds the first task whose name matches exactly, case included, or gives -1. The index is a
// position in the current list and no longer holds once tasks are moved or removed.
int WebView::taskIndex(const QString &name) const
{
    const QList<TTaskConfig> &tasks = m_core.tasks().TaskList();
    for (int i = 0; i < tasks.size(); ++i) {
        if (tasks.at(i).Name == name) {
            return i;
        }
    }
    return -1;
}

} // namespace cli
