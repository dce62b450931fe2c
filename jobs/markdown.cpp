#include "jobs/markdown.h"

#include "base/error.h"

#include <algorithm>
#include <array>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <cmark-gfm_version.h>
#include <cstdlib>
#include <memory>
#include <QLibrary>
#include <string>
#include <string_view>

namespace {

// cmark-gfm and its extensions, loaded at the first page made rather than at every start of the
// program (most runs write text, not pages).
struct CmarkApi
{
    decltype(&cmark_parser_new) parser_new;
    decltype(&cmark_parser_attach_syntax_extension) parser_attach_syntax_extension;
    decltype(&cmark_parser_feed) parser_feed;
    decltype(&cmark_parser_finish) parser_finish;
    decltype(&cmark_parser_get_syntax_extensions) parser_get_syntax_extensions;
    decltype(&cmark_parser_free) parser_free;
    decltype(&cmark_find_syntax_extension) find_syntax_extension;
    decltype(&cmark_node_free) node_free;
    decltype(&cmark_iter_new) iter_new;
    decltype(&cmark_iter_next) iter_next;
    decltype(&cmark_iter_get_node) iter_get_node;
    decltype(&cmark_iter_free) iter_free;
    decltype(&cmark_node_get_type) node_get_type;
    decltype(&cmark_node_get_url) node_get_url;
    decltype(&cmark_node_set_url) node_set_url;
    decltype(&cmark_node_get_literal) node_get_literal;
    decltype(&cmark_node_set_literal) node_set_literal;
    decltype(&cmark_render_html) render_html;
    decltype(&cmark_gfm_core_extensions_ensure_registered) extensions_ensure_registered;
};

// GitHub's own extensions, the Markdown that models write: pipe tables, ~~strikethrough~~, bare
// addresses as links, "- [x]" task lists, and the filter that defuses the raw tags GitHub defuses.
constexpr std::array<const char *, 5> Extensions = {"table", "strikethrough", "autolink", "tasklist", "tagfilter"};

template <typename Function> void resolve(QLibrary &library, Function &target, const char *name)
{
    target = reinterpret_cast<Function>(library.resolve(name));
    if (target == nullptr) {
        throw AppError(QStringLiteral("The Markdown library %1 lacks the function %2: %3")
                           .arg(library.fileName(), QLatin1StringView(name), library.errorString()));
    }
}

void load(QLibrary &library)
{
    if (!library.load()) {
        throw AppError(QStringLiteral("The Markdown library %1 could not be loaded: %2")
                           .arg(library.fileName(), library.errorString()));
    }
}

CmarkApi loadCmark()
{
    QLibrary core(QStringLiteral("cmark-gfm"), QStringLiteral(CMARK_GFM_VERSION_STRING));
    QLibrary extensions(QStringLiteral("cmark-gfm-extensions"), QStringLiteral(CMARK_GFM_VERSION_STRING));
    load(core);
    load(extensions);
    CmarkApi api{};
    resolve(core, api.parser_new, "cmark_parser_new");
    resolve(core, api.parser_attach_syntax_extension, "cmark_parser_attach_syntax_extension");
    resolve(core, api.parser_feed, "cmark_parser_feed");
    resolve(core, api.parser_finish, "cmark_parser_finish");
    resolve(core, api.parser_get_syntax_extensions, "cmark_parser_get_syntax_extensions");
    resolve(core, api.parser_free, "cmark_parser_free");
    resolve(core, api.find_syntax_extension, "cmark_find_syntax_extension");
    resolve(core, api.node_free, "cmark_node_free");
    resolve(core, api.iter_new, "cmark_iter_new");
    resolve(core, api.iter_next, "cmark_iter_next");
    resolve(core, api.iter_get_node, "cmark_iter_get_node");
    resolve(core, api.iter_free, "cmark_iter_free");
    resolve(core, api.node_get_type, "cmark_node_get_type");
    resolve(core, api.node_get_url, "cmark_node_get_url");
    resolve(core, api.node_set_url, "cmark_node_set_url");
    resolve(core, api.node_get_literal, "cmark_node_get_literal");
    resolve(core, api.node_set_literal, "cmark_node_set_literal");
    resolve(core, api.render_html, "cmark_render_html");
    resolve(extensions, api.extensions_ensure_registered, "cmark_gfm_core_extensions_ensure_registered");
    api.extensions_ensure_registered();
    for (const char *name : Extensions) {
        if (api.find_syntax_extension(name) == nullptr) {
            throw AppError(QStringLiteral("The Markdown library %1 has no \"%2\" extension")
                               .arg(extensions.fileName(), QLatin1StringView(name)));
        }
    }
    return api; // the libraries stay loaded for the rest of the process
}

// Throws AppError when the library cannot be loaded; a later call tries again.
const CmarkApi &cmark()
{
    static const CmarkApi api = loadCmark();
    return api;
}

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

// True for an address whose scheme runs script or carries a document of its own (a "data:" picture
// stays). Browsers skip blanks and control characters inside the scheme, so the check does too.
bool hasScriptScheme(std::string_view url)
{
    std::string scheme;
    size_t i = 0;
    for (; i < url.size() && url[i] != ':'; ++i) {
        const char c = url[i];
        if (static_cast<unsigned char>(c) > ' ') {
            scheme += (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
        }
    }
    if (scheme == "data") {
        const std::string_view rest = url.substr(std::min(i + 1, url.size()));
        return !(rest.size() >= 6 && std::equal(rest.begin(), rest.begin() + 6, "image/", [](char a, char b) {
                     return (a >= 'A' && a <= 'Z' ? char(a + 32) : a) == b;
                 }));
    }
    return scheme == "javascript" || scheme == "vbscript";
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The address attributes of raw HTML ("href", "src", "action", ...) whose value starts with such a
// scheme get "#" instead. A hand scan rather than a regular expression: the answer's size is the
// service's choice, and std::regex recurses per character.
std::string neutraliseScriptLinks(std::string_view html)
{
    static constexpr std::string_view Names[] = {"href", "src",        "action", "formaction", "xlink:href",
                                                 "data", "background", "poster", "srcdoc"};
    std::string result;
    result.reserve(html.size());
    size_t i = 0;
    while (i < html.size()) {
        std::string_view matched;
        if (i > 0 && (isBlank(html[i - 1]) || html[i - 1] == '"' || html[i - 1] == '\'' || html[i - 1] == '/')) {
            for (const std::string_view name : Names) {
                const size_t after = i + name.size();
                if (html.size() - i >= name.size() &&
                    std::equal(name.begin(), name.end(), html.begin() + i,
                               [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? char(b + 32) : b); }) &&
                    (after == html.size() || isBlank(html[after]) || html[after] == '=')) {
                    matched = name;
                    break;
                }
            }
        }
        if (matched.empty()) {
            result += html[i++];
            continue;
        }
        size_t p = i + matched.size();
        while (p < html.size() && isBlank(html[p])) {
            ++p;
        }
        if (p >= html.size() || html[p] != '=') {
            result.append(html.substr(i, p - i));
            i = p;
            continue;
        }
        ++p;
        while (p < html.size() && isBlank(html[p])) {
            ++p;
        }
        size_t valueStart = p;
        size_t valueEnd = p;
        size_t end = p;
        if (p < html.size() && (html[p] == '"' || html[p] == '\'')) {
            const size_t close = html.find(html[p], p + 1);
            valueStart = p + 1;
            valueEnd = close == std::string_view::npos ? html.size() : close;
            end = close == std::string_view::npos ? html.size() : close + 1;
        } else {
            while (end < html.size() && !isBlank(html[end]) && html[end] != '>') {
                ++end;
            }
            valueEnd = end;
        }
        result.append(html.substr(i, p - i));
        if (matched == "srcdoc" || hasScriptScheme(html.substr(valueStart, valueEnd - valueStart))) {
            result += "\"#\"";
        } else {
            result.append(html.substr(p, end - p));
        }
        i = end;
    }
    return result;
}

struct NodeDeleter
{
    void operator()(cmark_node *node) const { cmark().node_free(node); }
};
struct ParserDeleter
{
    void operator()(cmark_parser *parser) const { cmark().parser_free(parser); }
};
struct IterDeleter
{
    void operator()(cmark_iter *iter) const { cmark().iter_free(iter); }
};

} // namespace

QString markdownToHtml(const QString &markdown)
{
    const CmarkApi &api = cmark();
    // The parser holds the extensions that the renderer needs too, so it lives until the page is made.
    const std::unique_ptr<cmark_parser, ParserDeleter> parser(api.parser_new(CMARK_OPT_DEFAULT));
    if (!parser) {
        throw AppError(QStringLiteral("The answer could not be converted to HTML"));
    }
    for (const char *name : Extensions) {
        api.parser_attach_syntax_extension(parser.get(), api.find_syntax_extension(name));
    }
    std::unique_ptr<cmark_node, NodeDeleter> document;
    {
        // The tree keeps its own copies of the texts: the UTF-8 form goes as soon as it is read.
        const QByteArray source = markdown.toUtf8();
        api.parser_feed(parser.get(), source.constData(), size_t(source.size()));
        document.reset(api.parser_finish(parser.get()));
    }
    if (!document) {
        throw AppError(QStringLiteral("The answer could not be converted to HTML"));
    }
    {
        // Raw HTML is kept as the answer wrote it, but the nine elements that could take over the page
        // are defused where they open or close.
        std::unique_ptr<cmark_iter, IterDeleter> iter(api.iter_new(document.get()));
        for (cmark_event_type event = api.iter_next(iter.get()); event != CMARK_EVENT_DONE;
             event = api.iter_next(iter.get())) {
            cmark_node *node = api.iter_get_node(iter.get());
            const cmark_node_type type = api.node_get_type(node);
            if (event != CMARK_EVENT_ENTER) {
                continue;
            }
            // Links and pictures that would run script lead nowhere instead.
            if (type == CMARK_NODE_LINK || type == CMARK_NODE_IMAGE) {
                const char *url = api.node_get_url(node);
                if (url != nullptr && hasScriptScheme(url)) {
                    api.node_set_url(node, "#");
                }
                continue;
            }
            if (type != CMARK_NODE_HTML_BLOCK && type != CMARK_NODE_HTML_INLINE) {
                continue;
            }
            const char *literal = api.node_get_literal(node);
            if (literal != nullptr) {
                const std::string escaped = neutraliseScriptLinks(escapeUnsafeTags(literal));
                api.node_set_literal(node, escaped.c_str());
            }
        }
    }
    char *html = api.render_html(document.get(), CMARK_OPT_UNSAFE, api.parser_get_syntax_extensions(parser.get()));
    document.reset(); // a long answer's tree is many times its size: gone before the page is made
    if (html == nullptr) {
        throw AppError(QStringLiteral("The answer could not be converted to HTML"));
    }
    QString result = QString::fromUtf8(html);
    std::free(html);
    return result;
}
