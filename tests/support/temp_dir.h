#pragma once

#include <string>
#include <string_view>

namespace zel::test {

/// A private directory that is removed, with all that it holds, at the end of its scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string path(std::string_view name) const { return path_ + '/' + std::string(name); }
    /// Writes a file that only its owner can read, and returns its path.
    std::string write(std::string_view name, std::string_view content) const;

private:
    std::string path_;
};

/// The whole file; empty if it cannot be read.
std::string readFile(const std::string& path);

}  // namespace zel::test
