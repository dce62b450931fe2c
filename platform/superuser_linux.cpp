// The effective user id decides: a program started with sudo runs as root as well.
#include "platform/superuser.h"

#include <unistd.h>

bool runsAsSuperuser()
{
    return ::geteuid() == 0;
}
