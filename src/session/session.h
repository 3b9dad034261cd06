#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "common/protocol.h"
#include "negotiation/suite_table.h"
#include "platform/base/bytes.h"
#include "platform/crypto/algorithm_factory.h"

namespace zel {

/// The values of `majorVersion`. Each generation has a cache of its own.
constexpr int kSsl2Generation = 2;
constexpr int kSsl3Generation = 3;

constexpr size_t kPeerIdSize = 16;

/// The fragment limits that a peer may agree to, by their codes 1 to 4 (RFC 6066, section 4).
inline constexpr size_t kMaxFragmentLengths[] = {512, 1024, 2048, 4096};

/// All that a later handshake needs to resume a session.
struct ZelSSLSessionRecord {
    /// Made on the server side, and so cached under `sessionID`. A client's is cached under `peerID`.
    bool isServer = false;
    /// Made by a full handshake; cleared by whoever resumes it. Only a new session is given an expiry by the cache.
    bool isNew = true;
    /// Seconds since 1970.
    int64_t expiry = 0;

    Bytes sessionID;
    Bytes peerID;
    /// SSL 2.0: the master key. TLS 1.3: a list of resumption secrets.
    SecretBytes masterSecret;
    /// SSL 2.0 only.
    SecretBytes keyArg;
    /// A zero byte and the suite's code, or an SSL 2.0 cipher kind, as in a hello of SSL 2.0 form: see `cipher` and
    /// `setCipher`.
    Bytes cipherSpec;
    /// The generation; DTLS counts as 3, and its minor byte tells it from TLS.
    int majorVersion = 0;
    int minorVersion = 0;
    CompressionMethod compressionMethod = CompressionMethod::Null;

    /// The DER of the peer's own certificate, without its issuers.
    Bytes peerCertChain;
    /// The SHA-256 digest of the certificate that this side sent.
    Bytes localCertDigest;

    /// What a client asked for, and what was agreed.
    Bytes requestedServerName;
    Bytes serverName;
    bool serverNameCritical = false;
    size_t maxFragmentLength = kMaxPlaintextLength;
    size_t extendedRandomLength = 0;
    /// The extended random was configured as critical.
    bool extendedRandom = false;
    bool ocspStatusRequested = false;
    /// The client's pairs of hash and signature bytes.
    Bytes signatureAlgorithms;
    bool encryptThenMAC = false;
    bool extendedMasterSecret = false;
    bool longTermSupport = false;

    /// Tickets are in use, so the expiry is the ticket's and the cache leaves it alone.
    bool sessionTicket = false;
    bool tls13Ticket = false;
    /// A client's ticket; in TLS 1.3 its list of tickets with their secrets. Never serialised.
    SecretBytes ticket;
};

/// A resumable session. It is a value: caches keep copies of their own.
class ZelSSLSession : public ZelSSLSessionRecord {
public:
    ZelSSLSession() = default;
    ZelSSLSession(bool server, Bytes peer);
    ZelSSLSession(const ZelSSLSession&) = default;
    ZelSSLSession(ZelSSLSession&&) noexcept = default;
    /// Reuses the room of this session's fields, and leaves nothing of its secrets where the copy is shorter.
    ZelSSLSession& operator=(const ZelSSLSession& other);
    ZelSSLSession& operator=(ZelSSLSession&&) noexcept = default;

    /// A new session for the same side and peer, which inherits nothing else.
    ZelSSLSession fresh() const { return {isServer, peerID}; }
    /// What a cache's look-up reads of this session (its side, its ids and its generation), and nothing else: a hit
    /// overwrites all the rest.
    ZelSSLSession lookUpKey() const;
    /// Makes this a new session for the same side and peer, which keeps nothing else.
    void startAfresh() { *this = ZelSSLSession(isServer, std::move(peerID)); }

    void setVersion(ProtocolVersion version);
    bool hasVersion(ProtocolVersion version) const;
    void setCipher(uint32_t code);
    uint32_t cipher() const { return static_cast<uint32_t>(readBigEndian(cipherSpec)); }

    /// Gives the session a new id of the form that its `majorVersion` asks for.
    void generateSessionID(const ZELKRYCompositeAlgorithmFactory& factory);
    /// The peer id in Base64.
    std::string getSessionIDBase64() const;
    /// The session id in Base64.
    std::string getAltSessionIDBase64() const;

    // What a cache asks of its elements
    ByteView cacheKey() const { return isServer ? sessionID : peerID; }
    uint64_t Hash() const;
    /// The same key on the same side: a session made as a client must never answer a server's look-up.
    bool Compare(const ZelSSLSession& other) const;
    bool Valid() const;
};

/// The first 16 bytes of what the application gave as `ZEL_PEER_ID`, with zeros in front if there are fewer.
Bytes padPeerId(ByteView given);

}  // namespace zel
