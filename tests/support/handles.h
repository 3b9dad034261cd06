#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/protocol.h"
#include "support/pki.h"
#include "zelssl.h"

// Owning wrappers around the two kinds of handle. A setter or getter that is refused fails the test; to see the
// status, pass the wrapper to the C function.

namespace zel::test {

template <class Self>
class Attributes {
public:
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;

    operator zel_handle() const { return handle; }

    Self& set(zel_buffer_id id, std::string_view value) {
        const std::string copy(value);
        return checked(id, zel_attribute_set_buffer(handle, id, copy.c_str(), static_cast<int>(copy.size())));
    }
    Self& set(zel_numeric_id id, int value) { return checked(id, zel_attribute_set_numeric_value(handle, id, value)); }
    Self& set(zel_enum_id id, int value = ZEL_TRUE) { return checked(id, zel_attribute_set_enum(handle, id, value)); }
    /// Takes a function, or the address of a structure.
    template <class Callback>
    Self& set(zel_callback_id id, Callback* callback) {
        return checked(id, zel_attribute_set_callback(handle, id, reinterpret_cast<void*>(callback)));
    }

    std::string get(zel_buffer_id id) const {
        const char* value = nullptr;
        int length = 0;
        check(id, zel_attribute_get_buffer(handle, id, &value, &length));
        return value ? std::string(value, length) : std::string();
    }
    int get(zel_numeric_id id) const {
        int value = 0;
        check(id, zel_attribute_get_numeric_value(handle, id, &value));
        return value;
    }
    int get(zel_enum_id id) const {
        int value = 0;
        check(id, zel_attribute_get_enum(handle, id, &value));
        return value;
    }

    zel_handle handle = nullptr;

protected:
    Attributes() = default;

private:
    static void check(int id, int status) {
        EXPECT_EQ(status, ZEL_OK) << "attribute " << id << ": " << zel_strerror(status);
    }
    Self& checked(int id, int status) {
        check(id, status);
        return static_cast<Self&>(*this);
    }
};

/// An environment. It is initialised when its first socket is opened, unless the test has done that.
class Environment : public Attributes<Environment> {
public:
    /// With the library's defaults and no key store.
    Environment();
    ~Environment();

    Environment& store(const TestStore& store);
    /// A server with this key, which trusts the key's root.
    Environment& server(const Identity& identity = sharedIdentity());
    /// A client without a key, which trusts this root.
    Environment& client(const Identity& root = sharedRoot());
    /// Enables these versions and no other, with what each needs to be usable.
    Environment& versions(ProtocolMask enabled);
    Environment& only(Protocol version) { return versions(ProtocolMask::of(version)); }
    /// Makes this the only suite of the version (several may be given, with commas between).
    Environment& suites(Protocol version, std::string_view names);

    int init();
    bool initialised() const { return initialised_; }

private:
    bool initialised_ = false;
};

/// What a read gave.
struct Received {
    int status;
    std::string data;
};

class Socket : public Attributes<Socket> {
public:
    explicit Socket(Environment& environment);
    /// Over a descriptor that stays the caller's.
    Socket(Environment& environment, int fd);
    ~Socket();

    int init() { return zel_secure_soc_init(handle); }
    int misc(int operation) { return zel_secure_soc_misc(handle, operation); }
    int close() { return zel_secure_soc_close(&handle); }

    /// One call each.
    int write(std::string_view data);
    Received read(size_t most = 65536);
    /// Reads until there are `count` bytes, or a read fails.
    Received readExactly(size_t count);

    bool resumed() const { return get(ZEL_SID_FIRST) == ZEL_SID_NOT_FIRST; }
    std::string suite() const { return get(ZEL_CONNECT_CIPHER_SPEC_EX); }
    /// The description of the last alert, or -1 if none went that way.
    int alertSent() const;
    int alertReceived() const;
    /// The DER of the peer's certificate; empty if there is none.
    Bytes peerCertificate() const;
};

inline bool isEvent(int status) {
    return status >= ZEL_EVENT_IO_WANT_READ && status <= ZEL_EVENT_WANT_HANDSHAKE;
}

/// A server name as the attributes want it: with its zero byte.
inline std::string terminated(std::string_view text) {
    return std::string(text) + '\0';
}

/// For test names and messages.
const char* nameOf(Protocol version);

}  // namespace zel::test
