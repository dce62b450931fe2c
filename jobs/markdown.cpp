#include "jobs/markdown.h"

#include "config/error.h"

#include <algorithm>
#include <array>
#include <cmark.h>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 9> UnsafeElements = {
    "applet", "body", "frame", "frameset", "head", "html", "iframe", "object", "script",
};

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isTagNameChar(char c)
{
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-';
}

// True when html at pos ("<" or "</" followed by a name) opens or closes one of the unsafe elements.
bool opensUnsafeTag(std::string_view html, size_t pos)
{
    size_t nameStart = pos + 1;
    if (nameStart < html.size() && html[nameStart] == '/') {
        ++nameStart;
    }
    size_t nameEnd = nameStart;
    while (nameEnd < html.size() && isTagNameChar(html[nameEnd])) {
        ++nameEnd;
    }
    if (nameEnd == nameStart || !isAsciiLetter(html[nameStart])) {
        return false;
    }
    const std::string_view name = html.substr(nameStart, nameEnd - nameStart);
    for (const std::string_view unsafe : UnsafeElements) {
        if (name.size() == unsafe.size() && std::equal(name.begin(), name.end(), unsafe.begin(), [](char a, char b) {
                return (a >= 'A' && a <= 'Z' ? char(a + 32) : a) == b;
            })) {
            return true;
        }
    }
    return false;
}

std::string escapeUnsafeTags(std::string_view html)
{
    std::string result;
    result.reserve(html.size());
    for (size_t i = 0; i < html.size(); ++i) {
        if (html[i] == '<' && opensUnsafeTag(html, i)) {
            result += "&lt;";
        } else {
            result += html[i];
        }
    }
    return result;
}

struct NodeDeleter
{
    void operator()(cmark_node *node) const { cmark_node_free(node); }
};
struct IterDeleter
{
    void operator()(cmark_iter *iter) const { cmark_iter_free(iter); }
};

} // namespace

QString markdownToHtml(const QString &markdown)
{
    const QByteArray source = markdown.toUtf8();
    std::unique_ptr<cmark_node, NodeDeleter> document(
        cmark_parse_document(source.constData(), size_t(source.size()), CMARK_OPT_DEFAULT));
    if (!document) {
        throw AppError(QStringLiteral("The answer could not be converted to HTML"));
    }
    {
        // Raw HTML is kept as the answer wrote it, but the nine elements that could take over the page
        // are defused where they open or close.
        std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(document.get()));
        for (cmark_event_type event = cmark_iter_next(iter.get()); event != CMARK_EVENT_DONE;
             event = cmark_iter_next(iter.get())) {
            cmark_node *node = cmark_iter_get_node(iter.get());
            const cmark_node_type type = cmark_node_get_type(node);
            if (event != CMARK_EVENT_ENTER || (type != CMARK_NODE_HTML_BLOCK && type != CMARK_NODE_HTML_INLINE)) {
                continue;
            }
            const char *literal = cmark_node_get_literal(node);
            if (literal != nullptr) {
                const std::string escaped = escapeUnsafeTags(literal);
                cmark_node_set_literal(node, escaped.c_str());
            }
        }
    }
    char *html = cmark_render_html(document.get(), CMARK_OPT_UNSAFE);
    if (html == nullptr) {
        throw AppError(QStringLiteral("The answer could not be converted to HTML"));
    }
    const QString result = QString::fromUtf8(html);
    std::free(html);
    return result;
}
