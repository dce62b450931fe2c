// Loaded into every test process (LD_PRELOAD, set by CTest): each host name a process asks the system
// to resolve that is not a loopback name or address is written to the file named by PW_RESOLVE_LOG,
// so that the suite can show it never reached for the world outside the machine.
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <strings.h>
#include <unistd.h>

namespace {

// Compares without regard to case. The length check comes first so that the pointer never lands
// before the start of text.
bool endsWith(const char *text, const char *tail)
{
    const size_t size = std::strlen(text);
    const size_t tailSize = std::strlen(tail);
    return size >= tailSize && strcasecmp(text + size - tailSize, tail) == 0;
}

bool isLoopback(const char *name)
{
    // A null name is normal here: getaddrinfo takes one when the caller gives only a service. The
    // dot at the start of each tail keeps a name like "notlocalhost" from matching.
    if (name == nullptr || *name == '\0' || strcasecmp(name, "localhost") == 0 || strcasecmp(name, "localhost.") == 0 ||
        endsWith(name, ".localhost") || endsWith(name, ".localhost.")) {
        return true;
    }
    unsigned char address[16];
    if (inet_pton(AF_INET, name, address) == 1) {
        // 127.0.0.0/8, and 0.0.0.0 (a server binding every local address)
        return address[0] == 127 || (address[0] == 0 && address[1] == 0 && address[2] == 0 && address[3] == 0);
    }
    if (inet_pton(AF_INET6, name, address) == 1) {
        static const unsigned char any[16] = {};
        static const unsigned char one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        return std::memcmp(address, any, 16) == 0 || std::memcmp(address, one, 16) == 0 ||
               (std::memcmp(address, mapped, 12) == 0 && address[12] == 127);
    }
    // The machine's own name is answered from its own files.
    char own[256] = {};
    // One byte is held back because gethostname may leave a name it cuts short without a
    // terminator.
    return gethostname(own, sizeof own - 1) == 0 && strcasecmp(name, own) == 0;
}

void note(const char *name)
{
    const char *log = getenv("PW_RESOLVE_LOG");
    if (isLoopback(name) || log == nullptr || *log == '\0') {
        return;
    }
    // O_APPEND puts each write at the current end of the file, so processes sharing the log do not
    // overwrite each other's lines.
    const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    char line[600];
    char program[256] = {};
    // readlink adds no terminator; the zeroed array and the byte held back supply it.
    const ssize_t got = readlink("/proc/self/exe", program, sizeof program - 1);
    if (got < 0) {
        program[0] = '\0';
    }
    // At most 255 characters of program, 10 of " resolved ", 300 of name and the newline make 566,
    // so the line fits and keeps its newline.
    const int size = snprintf(line, sizeof line, "%s resolved %.300s\n", program, name);
    if (size > 0) {
        static_cast<void>(write(fd, line, size_t(size) < sizeof line ? size_t(size) : sizeof line - 1));
    }
    close(fd);
}

// Finds the definition that the one in this library hides. The cast checks nothing, so F must
// match the real function's signature exactly.
template <typename F> F real(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

// Like the wrappers below, this notes the name before the lookup, whatever its outcome, then
// passes the arguments on unchanged and returns the real answer. The static pointer is looked up
// at the first call only.
int getaddrinfo(const char *node, const char *service, const struct addrinfo *hints, struct addrinfo **res)
{
    note(node);
    static const auto next =
        real<int (*)(const char *, const char *, const struct addrinfo *, struct addrinfo **)>("getaddrinfo");
    return next(node, service, hints, res);
}

struct hostent *gethostbyname(const char *name)
{
    note(name);
    static const auto next = real<struct hostent *(*)(const char *)>("gethostbyname");
    return next(name);
}

struct hostent *gethostbyname2(const char *name, int family)
{
    note(name);
    static const auto next = real<struct hostent *(*)(const char *, int)>("gethostbyname2");
    return next(name, family);
}

int gethostbyname_r(const char *name, struct hostent *ret, char *buf, size_t buflen, struct hostent **result,
                    int *h_errnop)
{
    note(name);
    static const auto next =
        real<int (*)(const char *, struct hostent *, char *, size_t, struct hostent **, int *)>("gethostbyname_r");
    return next(name, ret, buf, buflen, result, h_errnop);
}

int gethostbyname2_r(const char *name, int family, struct hostent *ret, char *buf, size_t buflen,
                     struct hostent **result, int *h_errnop)
{
    note(name);
    static const auto next =
        real<int (*)(const char *, int, struct hostent *, char *, size_t, struct hostent **, int *)>(
            "gethostbyname2_r");
    return next(name, family, ret, buf, buflen, result, h_errnop);
}

} // extern "C"
