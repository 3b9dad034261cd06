// The client's side of the extension blocks: its offers, and the check of the server's replies.

#include "tls12/extensions/extension_block.h"
#include "tls12/extensions/extension_support.h"
#include "tls12/extensions/hello_extensions.h"

namespace zel {
namespace {

using TLSExtnMethod::refuse;

bool isKnownReply(const TLSExtnMethod::OBJECT* method, const VersionTraits& version) {
    if (method == &TLSExtnMethod::SV && version.atLeast(Protocol::Tls12)) return false;
    return method && version.atLeast(method->since);
}

/// Hands the extensions that came with version `since` to their methods.
void checkReplies(SSLHandle& handle, const ReceivedExtensions& block, Protocol since) {
    const VersionTraits& version = handle.protocol().traits();
    if (!block.present() || !version.atLeast(since)) return;

    ExtensionWalk walk(handle, block);
    while (const auto reply = walk.next()) {
        const auto* method = findExtensionMethod(reply->type);
        if (!version.datagram && !isKnownReply(method, version)) {
            refuse(handle, Alert::IllegalParameter, "Unknown Extension in Reply from Server");
        }
        if (method && method->since == since && method->parseExtensionReply) {
            method->parseExtensionReply(handle, reply->data);
        }
    }
}

/// A session that replaces a declined one has not seen the offers, which its own resumption is to repeat.
void recordOffers(const HandshakeState& handshake, ZelSSLSession& session) {
    if (!handshake.offeredServerName.empty()) session.requestedServerName = handshake.offeredServerName;
    if (!handshake.offeredSignatureAlgorithms.empty())
        session.signatureAlgorithms = handshake.offeredSignatureAlgorithms;
    if (handshake.ticketOffered) session.sessionTicket = true;
    if (handshake.statusRequest.offered || handshake.statusRequestV2.offered) session.ocspStatusRequested = true;
}

/// Judges the absence of each reply of an extension that came with version `since`, which a server may owe.
void checkMissingReplies(SSLHandle& handle, const ReceivedExtensions& block, Protocol since) {
    if (!handle.protocol().traits().atLeast(since)) return;
    for (const auto* method : missingReplyChecks()) {
        if (method->since == since && !block.contains(method->type)) method->checkMissing(handle);
    }
}

void preferAlpn(SSLHandle& handle) {
    if (!handle.handshake->npnOffered || !handle.agreed.npnNegotiated || !handle.agreed.alpnNegotiated) return;
    ZEL_TRACE_INFO("NPN & ALPN extensions have both been processed, disabling NPN and using ALPN");
    handle.agreed.npnNegotiated = false;
    handle.agreed.npnProtocol.clear();
}

}  // namespace

void appendRequestExtensions(SSLHandle& handle, Bytes& hello, size_t headerLength) {
    ZEL_TRACE_FUNCTION("SSLV3Protocol::getRequestExtensions");
    const VersionTraits& version = handle.protocol().traits();
    const size_t start = hello.size();
    size_t& paddedLength = handle.handshake->clientHelloLength;
    paddedLength = headerLength + start + kExtensionLengthSize;

    hello.resize(start + kExtensionLengthSize);
    for (const auto* method : extensionMethods()) {
        if (!version.atLeast(method->since)) continue;
        const size_t sizeBefore = hello.size();
        method->appendRequest(handle, hello);
        // Padding does not count the extensions of TLS 1.2.
        if (method->since != Protocol::Tls12) paddedLength += hello.size() - sizeBefore;
    }
    if (hello.size() - start > kMaxExtensionBlockSize) {
        throw ZELSSLException(ZEL_INVALID_PARAMETER, "The extensions do not fit the hello");
    }
    // A hello without extensions has no block at all.
    finishBlock(hello, start);
}

void parseReplyExtensions(SSLHandle& handle, const ReceivedExtensions& block) {
    ZEL_TRACE_FUNCTION("SSLV3Protocol::parseReplyExtensions");
    HandshakeState& handshake = *handle.handshake;
    if (handle.session->isNew) recordOffers(handshake, *handle.session);

    // Each pass takes the replies of the extensions that came with its version, and then judges those missing.
    checkReplies(handle, block, Protocol::Tls12);
    checkMissingReplies(handle, block, Protocol::Tls12);
    checkReplies(handle, block, Protocol::Tls10);
    checkMissingReplies(handle, block, Protocol::Tls10);
    preferAlpn(handle);
    // An offer that the server ignored must stay out of the master secret.
    if (handshake.serverExtendedRandom.empty()) handshake.clientExtendedRandom.clear();

    checkReplies(handle, block, Protocol::Ssl3);
    checkMissingReplies(handle, block, Protocol::Ssl3);
}

}  // namespace zel
