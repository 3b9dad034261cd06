#pragma once

#include <initializer_list>
#include <string>

namespace zel {

/// A shared library that is loaded at run time. Its code stays mapped for good, since such libraries leave threads and
/// exit handlers behind. Failures throw `PlatformError::LibraryNotLoaded`.
class DynamicLibrary {
public:
    /// Loads `name` or, if that is empty, the first of the usual names that is installed.
    DynamicLibrary(const std::string& name, std::initializer_list<const char*> usualNames);
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    void* find(const char* symbol) const;

private:
    void* handle_ = nullptr;
};

}  // namespace zel

/// Declares a member that points to the library's function of the same name. `function` is a name, which takes no
/// parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define ZEL_IMPORT(library, function) \
    decltype(&::function) function = reinterpret_cast<decltype(&::function)>((library).find(#function))
// NOLINTEND(bugprone-macro-parentheses)
