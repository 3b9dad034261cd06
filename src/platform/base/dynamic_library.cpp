/*
 * Wraps `dlopen` and `dlsym` in an object that either holds a loaded library or was never
 * constructed, so that `find` and the destructor need no check for a null handle.
 */
#include "platform/base/dynamic_library.h"

#include <dlfcn.h>

#include "platform/base/exception.h"

namespace zel {

DynamicLibrary::DynamicLibrary(const std::string& name, std::initializer_list<const char*> usualNames) {
    // Unresolved symbols make the load fail here rather than at a later call, and the library's
    // symbols stay out of the lookup of others. `RTLD_NODELETE` is what keeps the code mapped
    // after `dlclose`.
    constexpr int kMode = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;
    if (!name.empty()) handle_ = dlopen(name.c_str(), kMode);
    // A given name is final: if it does not load, the usual names are not tried.
    for (const char* usualName : usualNames) {
        if (name.empty() && !handle_) handle_ = dlopen(usualName, kMode);
    }
    if (handle_) return;
    // Describes the latest failure, thus the last of the usual names tried.
    const char* reason = dlerror();
    throw ZELException(PlatformError::LibraryNotLoaded, reason ? reason : name);
}

DynamicLibrary::~DynamicLibrary() {
    dlclose(handle_);
}

void* DynamicLibrary::find(const char* symbol) const {
    void* address = dlsym(handle_, symbol);
    if (!address) throw ZELException(PlatformError::LibraryNotLoaded, symbol);
    return address;
}

}  // namespace zel
