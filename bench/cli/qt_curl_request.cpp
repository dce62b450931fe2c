// The least a Qt Core program can do for one request: start QCoreApplication, load libcurl as the
// program does (on first use, RTLD_DEEPBIND), send the body file with curl's own headers, write the
// answer to a file as curl -o does (no sync, no rename) and exit. cli_run times it beside
// "promptwright run" and curl: the gap between this and curl is what starting Qt Core costs, and
// the gap between this and promptwright run is the run's own work.
// Usage: qt_curl_request URL BODYFILE OUTFILE
#include <cstdio>
#include <curl/curl.h>
#include <dlfcn.h>
#include <QCoreApplication>
#include <QFile>

namespace {

size_t writeTo(char *data, size_t size, size_t count, void *file)
{
    return size_t(static_cast<QFile *>(file)->write(data, qint64(size * count)));
}

template <typename Function> Function resolved(void *library, const char *name)
{
    return reinterpret_cast<Function>(dlsym(library, name));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: qt_curl_request URL BODYFILE OUTFILE\n");
        return 2;
    }
    void *library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (library == nullptr) {
        std::fprintf(stderr, "libcurl cannot be loaded: %s\n", dlerror());
        return 1;
    }
    const auto globalInit = resolved<decltype(&curl_global_init)>(library, "curl_global_init");
    const auto easyInit = resolved<decltype(&curl_easy_init)>(library, "curl_easy_init");
    const auto setopt = resolved<decltype(&curl_easy_setopt)>(library, "curl_easy_setopt");
    const auto perform = resolved<decltype(&curl_easy_perform)>(library, "curl_easy_perform");
    const auto cleanup = resolved<decltype(&curl_easy_cleanup)>(library, "curl_easy_cleanup");
    const auto append = resolved<decltype(&curl_slist_append)>(library, "curl_slist_append");
    const auto freeList = resolved<decltype(&curl_slist_free_all)>(library, "curl_slist_free_all");

    QFile body(QString::fromLocal8Bit(argv[2]));
    QFile answer(QString::fromLocal8Bit(argv[3]));
    if (!body.open(QIODevice::ReadOnly) || !answer.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "the body or the answer file cannot be opened\n");
        return 1;
    }
    const QByteArray bytes = body.readAll();
    globalInit(CURL_GLOBAL_ALL);
    CURL *handle = easyInit();
    curl_slist *headers = append(nullptr, "Authorization: Bearer key");
    headers = append(headers, "Content-Type: application/json");
    setopt(handle, CURLOPT_URL, argv[1]);
    setopt(handle, CURLOPT_HTTPHEADER, headers);
    setopt(handle, CURLOPT_POSTFIELDS, bytes.constData());
    setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(bytes.size()));
    setopt(handle, CURLOPT_WRITEFUNCTION, writeTo);
    setopt(handle, CURLOPT_WRITEDATA, &answer);
    const CURLcode result = perform(handle);
    cleanup(handle);
    freeList(headers);
    return result == CURLE_OK ? 0 : 1;
}
