#include "ai/smtpclient.h"

#include "ai/curlapi.h"
#include "base/translation.h"
#include "base/error.h"
#include "platform/secretmemory.h"

#include <memory>
#include <QDateTime>
#include <QLocale>
#include <QUrl>
#include <vector>

namespace {

bool isLoopbackHost(const QString &host)
{
    const QString lower = host.toLower();
    return lower == QLatin1StringView("localhost") || lower.startsWith(QLatin1StringView("127.")) ||
           lower == QLatin1StringView("::1") || lower == QLatin1StringView("[::1]");
}

// The server's last refusal, for messages ("535 5.7.8 Authentication credentials invalid").
struct Transcript
{
    QByteArray lastLine;
    const std::atomic<bool> *stop = nullptr;
};

int onDebug(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    // Only what the server sent: what the client sends holds the login.
    if (type == CURLINFO_HEADER_IN) {
        // The server's last refusal (4xx, 5xx), not the goodbye that follows it.
        for (const QByteArray &piece : QByteArray(data, qsizetype(size)).split('\n')) {
            const QByteArray line = piece.trimmed();
            if (line.size() >= 3 && (line.at(0) == '4' || line.at(0) == '5')) {
                static_cast<Transcript *>(user)->lastLine = line;
            }
        }
    }
    return 0;
}

int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const std::atomic<bool> *stop = static_cast<Transcript *>(user)->stop;
    return stop != nullptr && stop->load() ? 1 : 0;
}

QString offsetText()
{
    const int seconds = QDateTime::currentDateTime().offsetFromUtc();
    const int minutes = std::abs(seconds) / 60;
    return QStringLiteral("%1%2%3")
        .arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

struct CurlCleanup
{
    const CurlApi &api;
    CURL *easy = nullptr;
    curl_mime *mime = nullptr;
    curl_slist *recipients = nullptr;
    curl_slist *headers = nullptr;
    curl_slist *textHeaders = nullptr;
    ~CurlCleanup()
    {
        if (mime != nullptr) {
            api.mime_free(mime);
        }
        api.slist_free_all(recipients);
        api.slist_free_all(headers);
        api.slist_free_all(textHeaders);
        if (easy != nullptr) {
            api.easy_cleanup(easy);
        }
    }
};

// A text in mail's own line breaks (CR LF), whatever the answer or the page used: the encoder keeps those
// as the lines of the part, where a lone LF or CR would be sent as an encoded character within one line.
QByteArray mailLines(const QString &text)
{
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toUtf8();
}

curl_mimepart *addTextPart(const CurlApi &api, curl_mime *mime, const QByteArray &bytes, const char *type)
{
    curl_mimepart *part = api.mime_addpart(mime);
    api.mime_data(part, bytes.constData(), size_t(bytes.size()));
    api.mime_type(part, type);
    api.mime_encoder(part, "quoted-printable");
    return part;
}

} // namespace

SendOutcome sendSmtpMail(const SmtpSettings &smtp, const SecretBytes &password, const MailMessage &message,
                         const std::atomic<bool> *stop)
{
    SendOutcome outcome;
    const QUrl server(smtp.url, QUrl::StrictMode);
    const QString scheme = server.scheme().toLower();
    if (!server.isValid() || server.host().isEmpty() ||
        (scheme != QLatin1StringView("smtp") && scheme != QLatin1StringView("smtps"))) {
        outcome.error = smtp.url.isEmpty() ? QStringLiteral("No mail server is set (SmtpUrl in settings.ini)")
                                           : QStringLiteral("SmtpUrl must be smtp://host:587 or smtps://host:465");
        return outcome;
    }
    if (smtp.from.isEmpty() || smtp.from.contains(QLatin1Char('\n')) || smtp.from.contains(QLatin1Char('\r')) ||
        !smtp.from.contains(QLatin1Char('@'))) {
        outcome.error = QStringLiteral("No sender address is set (SmtpFrom in settings.ini)");
        return outcome;
    }
    // The sender as the envelope takes it: the address inside "Name <address>", or all of it.
    QString envelopeFrom = smtp.from;
    if (const qsizetype open = smtp.from.lastIndexOf(QLatin1Char('<')); open >= 0) {
        envelopeFrom = smtp.from.mid(open + 1).section(QLatin1Char('>'), 0, 0).trimmed();
    }
    // libcurl takes the password as a terminated text; the copy is overwritten when the transfer ends.
    struct Terminated
    {
        std::vector<char> bytes;
        ~Terminated() { wipeMemory(bytes.data(), bytes.size()); }
        const char *data() const { return bytes.data(); }
    } passwordText{std::vector<char>(password.data(), password.data() + password.size())};
    passwordText.bytes.push_back('\0');

    const CurlApi *apiPointer = nullptr;
    try {
        apiPointer = &curlApi();
    } catch (const AppError &error) {
        outcome.error = error.message();
        return outcome;
    }
    const CurlApi &api = *apiPointer;
    CurlCleanup handles{api};
    handles.easy = api.easy_init();
    if (handles.easy == nullptr) {
        outcome.error = QStringLiteral("libcurl could not start a transfer");
        return outcome;
    }
    CURL *easy = handles.easy;
    const QByteArray url = smtp.url.toUtf8();
    const QByteArray user = smtp.user.toUtf8();
    const QByteArray from = QByteArray("<") + envelopeFrom.toUtf8() + '>';
    Transcript transcript;
    transcript.stop = stop;
    api.easy_setopt(easy, CURLOPT_URL, url.constData());
    api.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    api.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    api.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
    api.easy_setopt(easy, CURLOPT_TIMEOUT_MS, 120000L);
    // STARTTLS is required off this machine: a password never crosses a network in the clear.
    const bool loopback = isLoopbackHost(server.host());
    api.easy_setopt(easy, CURLOPT_USE_SSL,
                    long(scheme == QLatin1StringView("smtps") || !loopback ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    if (!user.isEmpty()) {
        api.easy_setopt(easy, CURLOPT_USERNAME, user.constData());
        api.easy_setopt(easy, CURLOPT_PASSWORD, passwordText.data());
    }
    api.easy_setopt(easy, CURLOPT_MAIL_FROM, from.constData());
    for (const QString &recipient : message.to) {
        handles.recipients =
            api.slist_append(handles.recipients, (QByteArray("<") + recipient.toUtf8() + '>').constData());
    }
    api.easy_setopt(easy, CURLOPT_MAIL_RCPT, handles.recipients);

    const QList<QByteArray> headerLines = {
        "Date: " + (QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")) +
                    offsetText())
                       .toUtf8(),
        "From: " + smtp.from.toUtf8(),
        "To: " + message.to.join(QStringLiteral(", ")).toUtf8(),
        foldedMailHeader("Subject", message.subject),
    };
    for (const QByteArray &line : headerLines) {
        handles.headers = api.slist_append(handles.headers, line.constData());
    }
    api.easy_setopt(easy, CURLOPT_HTTPHEADER, handles.headers);

    handles.mime = api.mime_init(easy);
    const QByteArray text = mailLines(message.text);
    const QByteArray html = mailLines(message.html);
    if (message.html.isEmpty()) {
        addTextPart(api, handles.mime, text, "text/plain; charset=utf-8");
    } else {
        // The text and the page as alternatives of one part, as mail programs show them.
        curl_mime *alternatives = api.mime_init(easy);
        addTextPart(api, alternatives, text, "text/plain; charset=utf-8");
        addTextPart(api, alternatives, html, "text/html; charset=utf-8");
        curl_mimepart *part = api.mime_addpart(handles.mime);
        api.mime_subparts(part, alternatives); // the part owns them from here
        api.mime_type(part, "multipart/alternative");
        handles.textHeaders = api.slist_append(handles.textHeaders, "Content-Disposition: inline");
        api.mime_headers(part, handles.textHeaders, 0);
    }
    api.easy_setopt(easy, CURLOPT_MIMEPOST, handles.mime);

    api.easy_setopt(easy, CURLOPT_VERBOSE, 1L);
    api.easy_setopt(easy, CURLOPT_DEBUGFUNCTION, onDebug);
    api.easy_setopt(easy, CURLOPT_DEBUGDATA, &transcript);
    api.easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    api.easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    api.easy_setopt(easy, CURLOPT_XFERINFODATA, &transcript);

    const CURLcode result = api.easy_perform(easy);
    if (result == CURLE_OK) {
        outcome.ok = true;
        return outcome;
    }
    long code = 0;
    api.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    const QString reason = QString::fromUtf8(api.easy_strerror(result));
    const QString answer = QString::fromUtf8(transcript.lastLine);
    if (result == CURLE_ABORTED_BY_CALLBACK) {
        outcome.error = QString::fromUtf8(TrNoop("stopped: the program ended"));
    } else if (code >= 400 && !answer.isEmpty()) {
        outcome.error = answer.size() > 200 ? answer.left(199) + QChar(0x2026) : answer;
    } else {
        outcome.error = reason;
    }
    // A server's 4xx answer is for now, its 5xx for good; without an answer, the connection decides.
    if (code >= 500) {
        outcome.mayPass = false;
    } else if (code >= 400) {
        outcome.mayPass = true;
    } else {
        outcome.mayPass = result == CURLE_COULDNT_CONNECT || result == CURLE_OPERATION_TIMEDOUT ||
                          result == CURLE_SEND_ERROR || result == CURLE_RECV_ERROR;
    }
    return outcome;
}

namespace {

QString flattened(const QString &text)
{
    QString flat = text;
    flat.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return flat;
}

bool isPrintableAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) {
            return false;
        }
    }
    return true;
}

// Encoded words of at most 75 characters each, never splitting a character, joined by separator.
QByteArray encodedWords(const QString &flat, const QByteArray &separator)
{
    QByteArray encoded;
    QByteArray chunk;
    for (qsizetype i = 0; i < flat.size(); ++i) {
        const qsizetype length = flat.at(i).isHighSurrogate() && i + 1 < flat.size() ? 2 : 1;
        const QByteArray bytes = flat.mid(i, length).toUtf8();
        i += length - 1;
        if (chunk.size() + bytes.size() > 45) {
            encoded += (encoded.isEmpty() ? QByteArray() : separator) + ("=?UTF-8?B?" + chunk.toBase64() + "?=");
            chunk.clear();
        }
        chunk += bytes;
    }
    encoded += (encoded.isEmpty() ? QByteArray() : separator) + ("=?UTF-8?B?" + chunk.toBase64() + "?=");
    return encoded;
}

} // namespace

QByteArray encodedHeaderText(const QString &text)
{
    const QString flat = flattened(text);
    return isPrintableAscii(flat) ? flat.toLatin1() : encodedWords(flat, " ");
}

QByteArray foldedMailHeader(const QByteArray &name, const QString &text)
{
    constexpr qsizetype Preferred = 78; // a line's length as mail programs like it
    constexpr qsizetype Limit = 998;    // the most any line of a message may hold
    const QString flat = flattened(text);
    if (isPrintableAscii(flat)) {
        // Folded before a blank that starts a word, so unfolding gives the text back exactly.
        const QByteArray ascii = flat.toLatin1();
        QByteArray folded = name + ": ";
        qsizetype lineLength = folded.size();
        bool fits = true;
        qsizetype start = 0;
        while (true) {
            // A piece: everything up to the next blank that is followed by a word; each but the first
            // starts with that blank.
            qsizetype next = start + 1;
            while (next < ascii.size() &&
                   !(ascii.at(next) == ' ' && next + 1 < ascii.size() && ascii.at(next + 1) != ' ')) {
                ++next;
            }
            const QByteArray piece = ascii.mid(start, next - start);
            if (start > 0 && lineLength + piece.size() > Preferred) {
                folded += "\r\n";
                lineLength = 0;
            }
            folded += piece;
            lineLength += piece.size();
            fits = fits && lineLength <= Limit;
            start = next;
            if (next >= ascii.size()) {
                break;
            }
        }
        if (fits) {
            return folded;
        }
    }
    // Text that is not plain ASCII, or a word too long for one line: one encoded word on each line.
    return name + ": " + encodedWords(flat, "\r\n ");
}
