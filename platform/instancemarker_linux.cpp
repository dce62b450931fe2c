// On Linux the marker is a socket bound to a name in the abstract namespace: no file is left
// behind, and the name disappears by itself when the process ends.
#include "platform/instancemarker.h"

#include <cstring>
#include <QByteArray>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

bool createInstanceMarker(const QString &name)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = name.toUtf8().left(int(sizeof(address.sun_path)) - 1);
    std::memcpy(address.sun_path + 1, bytes.constData(), size_t(bytes.size())); // leading NUL: abstract
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(bytes.size()));
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), length) != 0) {
        ::close(fd);
        return false;
    }
    return true; // the descriptor stays open until the process ends
}
