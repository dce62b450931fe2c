// Loading libcurl on first use through QLibrary; the library stays loaded for the process's life.
#include "ai/curlapi.h"

#include "base/error.h"

#include <QLibrary>

namespace {

template <typename Function> void resolve(QLibrary &library, Function &target, const char *name)
{
    target = reinterpret_cast<Function>(library.resolve(name));
    if (target == nullptr) {
        throw AppError(QStringLiteral("The HTTP library libcurl lacks the function %1: %2")
                           .arg(QLatin1StringView(name), library.errorString()));
    }
}

CurlApi load()
{
    QLibrary library(QStringLiteral("curl"), 4);
#ifndef __SANITIZE_ADDRESS__ // the address sanitizer refuses libraries bound this way
    // libcurl and its thirty libraries look their symbols up among themselves first, not through every
    // library of the program before: loading them takes a quarter fewer instructions of the whole run.
    library.setLoadHints(QLibrary::DeepBindHint);
#endif
    if (!library.load()) {
        throw AppError(QStringLiteral("The HTTP library libcurl could not be loaded: %1").arg(library.errorString()));
    }
    CurlApi api{};
    resolve(library, api.easy_init, "curl_easy_init");
    resolve(library, api.easy_cleanup, "curl_easy_cleanup");
    resolve(library, api.easy_setopt, "curl_easy_setopt");
    resolve(library, api.easy_getinfo, "curl_easy_getinfo");
    resolve(library, api.easy_perform, "curl_easy_perform");
    resolve(library, api.easy_strerror, "curl_easy_strerror");
    resolve(library, api.multi_init, "curl_multi_init");
    resolve(library, api.multi_cleanup, "curl_multi_cleanup");
    resolve(library, api.multi_add_handle, "curl_multi_add_handle");
    resolve(library, api.multi_remove_handle, "curl_multi_remove_handle");
    resolve(library, api.multi_perform, "curl_multi_perform");
    resolve(library, api.multi_poll, "curl_multi_poll");
    resolve(library, api.multi_info_read, "curl_multi_info_read");
    resolve(library, api.multi_strerror, "curl_multi_strerror");
    resolve(library, api.slist_append, "curl_slist_append");
    resolve(library, api.slist_free_all, "curl_slist_free_all");
    resolve(library, api.url, "curl_url");
    resolve(library, api.url_cleanup, "curl_url_cleanup");
    resolve(library, api.url_set, "curl_url_set");
    resolve(library, api.url_strerror, "curl_url_strerror");
    resolve(library, api.mime_init, "curl_mime_init");
    resolve(library, api.mime_free, "curl_mime_free");
    resolve(library, api.mime_addpart, "curl_mime_addpart");
    resolve(library, api.mime_type, "curl_mime_type");
    resolve(library, api.mime_encoder, "curl_mime_encoder");
    resolve(library, api.mime_data, "curl_mime_data");
    resolve(library, api.mime_subparts, "curl_mime_subparts");
    resolve(library, api.mime_headers, "curl_mime_headers");

    decltype(&curl_global_init) globalInit = nullptr;
    resolve(library, globalInit, "curl_global_init");
    const CURLcode result = globalInit(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK) {
        throw AppError(QString::fromUtf8(api.easy_strerror(result)));
    }
    return api;
}

} // namespace

const CurlApi &curlApi()
{
    // Thread-safe: a first call that throws leaves the next one to try again.
    static const CurlApi api = load();
    return api;
}
