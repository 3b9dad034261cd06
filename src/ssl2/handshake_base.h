#pragma once

#include <array>
#include <optional>

#include "connection/ssl_handle.h"
#include "session/session.h"
#include "ssl2/clear_messages.h"
#include "ssl2/records.h"
#include "wire/dissector.h"

// What the two sides of an SSL 2.0 handshake have in common.

namespace zel {

inline constexpr uint8_t kX509CertificateType = 1;
inline constexpr SignatureMethod kMd5WithRsa{SignatureKind::RsaPkcs1, HashAlgorithm::Md5};

/// A message ends with the lengths of its variable fields, two bytes each, and then those fields. Gives nothing unless
/// they fill `tail` exactly.
template <size_t Count>
std::optional<std::array<ByteView, Count>> splitFields(ByteView tail) {
    constexpr size_t kWidth = sizeof(uint16_t);
    if (tail.size() < Count * kWidth) return std::nullopt;
    std::array<ByteView, Count> fields;
    ByteView values = tail.subspan(Count * kWidth);
    for (size_t i = 0; i < Count; ++i) {
        const size_t length = readBigEndian(tail.subspan(i * kWidth, kWidth));
        if (length > values.size()) return std::nullopt;
        fields[i] = values.first(length);
        values = values.subspan(length);
    }
    return values.empty() ? std::optional(fields) : std::nullopt;
}

/// The reverse of `splitFields`.
template <class... Fields>
Bytes joinFields(const Fields&... fields) {
    return encodeWire(zelsslDissector_Integer<sizeof(uint16_t), size_t>(fields.size())..., fields...);
}

/// The sizes of a cipher kind, in bytes.
struct Ssl2CipherSpec {
    CipherKind algorithm;
    /// Of the master key, and of the key of each direction.
    size_t keySize;
    /// How much of the master key travels in the clear: all but 40 bits with an export kind.
    size_t clearKeySize;
    size_t ivSize;
};

/// Nothing for a code that is no cipher kind.
std::optional<Ssl2CipherSpec> SelectV2CipherSpec(SuiteId kind);

/// The cached SSL 2.0 session of a client's peer, or with the id that a server was offered; null if there is none.
std::unique_ptr<ZelSSLSession> findV2Session(SSLHandle& handle, ByteView id = {});

class Ssl2Handshake {
protected:
    Ssl2Handshake(SSLHandle& connection, Ssl2Records& layer)
        : handle(connection), session(*connection.session), records(layer) {}

    void beginNewSession();
    void resume(const ZelSSLSession& cached);
    /// Picks the own favourite among the peer's kinds for a new session, or tells the peer that there is none.
    Result chooseCipher(ByteView cipherSpecs);
    /// Derives the keys from the session, the challenge and the connection id, and takes them into use.
    Result ProduceKeys();
    /// What a client signs to prove that a certificate is its own.
    SecretBytes certificateProof(ByteView certificateChallenge, ByteView serverCertificate) const;
    /// Caches the session, and frees the handshake's state.
    void complete();

    /// Empty if there is none.
    ByteView ownCertificate() const;
    Result sendProtected(ByteView message);
    Result sendError(Ssl2Error code);
    /// Traces why the handshake fails, and gives `code`.
    static Result failure(const char* reason, Result code);

    SSLHandle& handle;
    ZelSSLSession& session;
    Ssl2Records& records;
    Ssl2CipherSpec cipherSpec{};
    ByteView challenge;
    Bytes connectionId;

private:
    void useCipher(SuiteId kind);

    /// The key that the client reads with, and then the one that it writes with.
    SecretBytes keyMaterial_;
};

}  // namespace zel
