#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/protocol.h"
#include "support/pki.h"

// What the benchmark asks of a TLS library. Both ends of a connection run on one thread, by turns.

namespace zel::bench {

/// One direction of the transport.
class Channel {
public:
    void put(const void* data, size_t size) {
        const auto* const bytes = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), bytes, bytes + size);
    }

    /// 0 when nothing is waiting.
    size_t take(void* buffer, size_t size) {
        size = std::min(size, bytes_.size() - taken_);
        std::copy_n(bytes_.data() + taken_, size, static_cast<uint8_t*>(buffer));
        taken_ += size;
        if (taken_ == bytes_.size()) {
            bytes_.clear();
            taken_ = 0;
        }
        return size;
    }

private:
    Bytes bytes_;
    size_t taken_ = 0;
};

/// What an end's I/O callbacks work on.
struct Wire {
    Channel* in;
    Channel* out;
};

/// One end of a connection. Failures throw.
class End {
public:
    virtual ~End() = default;

    /// Goes as far as it can; true once the handshake is complete.
    virtual bool handshake() = 0;
    virtual void write(ByteView data) = 0;
    /// Reads at least one byte, and gives their number.
    virtual size_t read(MutableByteView buffer) = 0;
    virtual bool resumed() = 0;
    /// Client: offer this connection's session from now on.
    virtual void keepSession() {}
};

/// Every library uses AES-128-GCM; X25519 in TLS 1.3, and P-256 with RSA in TLS 1.2. A server sends its own
/// certificate alone, and the client validates it against the root.
struct Setup {
    Protocol version;
    /// Off: no session is stored and no ticket sent. On: one ticket in TLS 1.3, the session id in TLS 1.2.
    bool resumption;
    test::Identity root;
    std::vector<test::Identity> servers;
};

/// A library that has been configured for a `Setup`.
class Library {
public:
    virtual ~Library() = default;

    /// The wire outlives the end.
    virtual std::unique_ptr<End> newClient(Wire& wire) = 0;
    virtual std::unique_ptr<End> newServer(Wire& wire, size_t identity) = 0;
};

std::unique_ptr<Library> makeZelssl(const Setup& setup);
std::unique_ptr<Library> makeLibssl(const Setup& setup);
std::unique_ptr<Library> makeGnutls(const Setup& setup);

inline void require(bool condition, const char* what) {
    if (!condition) throw std::runtime_error(what);
}

}  // namespace zel::bench
