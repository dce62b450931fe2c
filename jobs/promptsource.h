// Prompt markers: a prompt that names its source ("[FILE=" path "]", "[URL=" address "]",
// "[BROWSER=" address "]") is replaced at every run by the file's text, the downloaded text or the
// page captured in the built-in browser.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <QByteArray>
#include <QString>

struct PromptMarker
{
    enum class Kind
    {
        None,
        File,
        Url,
        Browser
    };
    Kind kind = Kind::None;
    QString source; // the path or address between "=" and the final "]", untrimmed
};

// The whole prompt must be the marker: letter case counts and nothing is trimmed.
PromptMarker parsePromptMarker(const QString &prompt);

// Bytes read from a file or a download as text: UTF-8 (a leading BOM skipped); when that is not valid,
// a BOM-selected UTF-8/UTF-16 or else Windows-1252. Every line break becomes CR LF and the last line
// ends with CR LF; no bytes give an empty text.
QString decodeSourceText(const QByteArray &bytes);

// The "[FILE=" source: the file's decoded text, or nullopt when no file exists at path (the prompt then
// stays the marker). Throws AppError when the file exists but cannot be read or is not a regular file
// (a named pipe, a device).
std::optional<QString> readPromptFile(const QString &path);

// The most bytes a page may have once unpacked; a compressed page can unpack a thousandfold.
inline constexpr qint64 PageSizeLimit = qint64(32) * 1024 * 1024;

// A plain GET of an http or https address (an address without a scheme is taken as http; redirects
// followed, at most 5; silenceLimit without any activity ends it, and so does totalLimit after the
// start when it is above zero). Whatever arrived (an error page included) is decoded and returned,
// and any other scheme gives an empty text; the one error reported is a page larger than
// PageSizeLimit, which throws AppError. Loopback addresses never go through a proxy named in the
// environment.
QString FetchUrlText(const QString &address, std::chrono::milliseconds silenceLimit = std::chrono::seconds(60),
                     std::chrono::milliseconds totalLimit = std::chrono::milliseconds(0));

// The window's side of a browser capture. Each member does its work on the UI thread: the runner's
// closures wrap it in a UI step (runUiStep), so GetURLEdge itself never touches the window.
struct BrowserCaptureSteps
{
    std::function<void(const QString &address)> navigate;
    std::function<void()> clearCapturedPage;
    std::function<void()> runCaptureScript; // asks for "encodeURI(document.documentElement.outerHTML)"
    std::function<QString()> capturedPage;
};

// Empties the capture, navigates, then up to `attempts` times waits `delay` and asks for the page,
// until a result arrived. Returns the captured markup, or an empty text when none came. Meant for a
// worker thread; on the application's thread the waits keep its events running.
QString GetURLEdge(const QString &address, const BrowserCaptureSteps &steps, int attempts = 30,
                   std::chrono::milliseconds delay = std::chrono::milliseconds(1000));

// The script's JSON result as the page's markup: "null" gives nullopt; otherwise percent escapes are
// decoded as UTF-8 bytes ("+" stays "+") and one pair of enclosing quotation marks is removed.
// A malformed escape gives nullopt.
std::optional<QString> decodeCapturedResult(const QString &jsonResult);
