#include "session/session.h"

#include <unistd.h>

#include <atomic>
#include <functional>
#include <string_view>

#include "platform/base/clock.h"
#include "platform/base/text.h"

namespace zel {
namespace {

int generationOf(ProtocolVersion version) {
    return version == traitsOf(Protocol::Ssl2).wire ? kSsl2Generation : kSsl3Generation;
}

/// Four bytes each of the process id, the peer id, the time and a serial number.
Bytes makeSsl2SessionId(ByteView peerId) {
    constexpr size_t kFieldSize = 4;
    static std::atomic<uint32_t> serialNumber = 0;

    Bytes id;
    appendBigEndian(id, static_cast<uint32_t>(getpid()), kFieldSize);
    append(id, peerId.first(std::min(peerId.size(), kFieldSize)));
    id.resize(2 * kFieldSize);
    appendBigEndian(id, static_cast<uint64_t>(currentTime()), kFieldSize);
    appendBigEndian(id, serialNumber++, kFieldSize);
    return id;
}

}  // namespace

ZelSSLSession::ZelSSLSession(bool server, Bytes peer) {
    isServer = server;
    peerID = std::move(peer);
}

ZelSSLSession& ZelSSLSession::operator=(const ZelSSLSession& other) {
    if (this == &other) return *this;
    const std::pair<SecretBytes*, const SecretBytes*> secrets[] = {
        {&masterSecret, &other.masterSecret}, {&keyArg, &other.keyArg}, {&ticket, &other.ticket}};
    for (const auto& [secret, source] : secrets) {
        wipe(*secret);
        // Into bytes that are there already the copy is one call; into new room, one call a byte.
        if (secret->size() < source->size()) secret->resize(source->size());
    }
    ZelSSLSessionRecord::operator=(other);
    return *this;
}

ZelSSLSession ZelSSLSession::lookUpKey() const {
    ZelSSLSession key = fresh();
    key.sessionID = sessionID;
    key.majorVersion = majorVersion;
    return key;
}

void ZelSSLSession::setVersion(ProtocolVersion version) {
    majorVersion = generationOf(version);
    minorVersion = version.minor;
}

bool ZelSSLSession::hasVersion(ProtocolVersion version) const {
    return majorVersion == generationOf(version) && minorVersion == version.minor;
}

void ZelSSLSession::setCipher(uint32_t code) {
    cipherSpec.resize(kV2CipherSpecLength);
    writeBigEndian(cipherSpec, code);
}

void ZelSSLSession::generateSessionID(const ZELKRYCompositeAlgorithmFactory& factory) {
    sessionID = majorVersion == kSsl2Generation ? makeSsl2SessionId(peerID) : factory.randomBytes(kMaxSessionIdLength);
}

std::string ZelSSLSession::getSessionIDBase64() const {
    return toBase64(peerID);
}

std::string ZelSSLSession::getAltSessionIDBase64() const {
    return toBase64(sessionID);
}

// The standard library's hash of the key's bytes, unseeded: the keys are ids that this side made, or the
// application's peer ids, so a peer cannot fill a chain of the index with ids of its choice.
uint64_t ZelSSLSession::Hash() const {
    return std::hash<std::string_view>()(asText(cacheKey()));
}

bool ZelSSLSession::Compare(const ZelSSLSession& other) const {
    return isServer == other.isServer && sameBytes(cacheKey(), other.cacheKey());
}

bool ZelSSLSession::Valid() const {
    return expiry > currentTime();
}

Bytes padPeerId(ByteView given) {
    given = given.first(std::min(given.size(), kPeerIdSize));
    Bytes id(kPeerIdSize - given.size());
    append(id, given);
    return id;
}

}  // namespace zel
