#pragma once

#include <gmock/gmock.h>

#include <set>
#include <string>

#include "support/connection_pair.h"
#include "support/temp_dir.h"

namespace zel::test {

/// These give the status where the handle wrappers expect success.
inline int setBuffer(zel_handle handle, int id, std::string_view value) {
    return zel_attribute_set_buffer(handle, id, std::string(value).c_str(), static_cast<int>(value.size()));
}

inline int bufferStatus(zel_handle handle, int id) {
    const char* value = nullptr;
    int length = 0;
    return zel_attribute_get_buffer(handle, id, &value, &length);
}

/// An initialised client environment and a socket that has not been started.
struct OpenedSocket {
    Environment env;
    Socket socket{env.client()};
};

/// Traces everything while it lives.
class TraceCapture {
public:
    TraceCapture() { EXPECT_EQ(zel_start_trace(file_.c_str(), ~0U, ~0U), ZEL_TRACE_STARTED); }
    ~TraceCapture() { zel_stop_trace(); }

    std::string text() const { return readFile(file_); }

private:
    const TempDir folder_;
    const std::string file_ = folder_.path("trace");
};

}  // namespace zel::test
