// Looked up by its C++ name (Itanium ABI) among the symbols the process has loaded.
#include "platform/glsharecontext.h"

#include <cstdint>
#include <dlfcn.h>

GlobalShareContextSetter findGlobalShareContextSetter()
{
    void *symbol = ::dlsym(RTLD_DEFAULT, "_Z30qt_gl_set_global_share_contextP14QOpenGLContext");
    return reinterpret_cast<GlobalShareContextSetter>(reinterpret_cast<std::uintptr_t>(symbol));
}
