#include "tls12/engine/flight.h"

#include "common/trace.h"
#include "connection/ssl_handle.h"
#include "session/session.h"
#include "wire/tls12/handshake.h"

namespace zel {
namespace {

using enum HandshakeType;

/// In a full handshake these share a record with the messages after them, up to the last that `endsRecord` names.
constexpr HandshakeType kGatheredMessages[] = {ServerHello,       Certificate,        CertificateStatus,
                                               ServerKeyExchange, CertificateRequest, ClientKeyExchange,
                                               CertificateVerify};
constexpr HandshakeType kLastOfFlight[] = {HelloRequest, ClientHello, ServerHelloDone, Finished};
/// After these this side sends nothing more until a handshake starts.
constexpr HandshakeType kLastOfHandshake[] = {HelloRequest, Finished};

/// The client's gathered messages end with its CertificateVerify, or with ClientKeyExchange where none follows; the
/// server's with ServerHelloDone, which is not gathered.
bool endsRecord(const SSLHandle& handle, HandshakeType type) {
    if (type == CertificateVerify) return true;
    return type == ClientKeyExchange && !(handle.clientAuthRequested && handle.handshake->clientCertificatePresent);
}

}  // namespace

size_t maxFragmentLength(const SSLHandle& handle) {
    return std::min(handle.session->maxFragmentLength, handle.provenSession().maxFragmentLength);
}

Result TLSV10HandshakeFlight::addMessage(HandshakeType type, ByteView body) {
    appendWire(gathered_, type, zelsslDissector_24Bits(static_cast<uint32_t>(body.size())), body);
    const bool gathered = std::ranges::count(kGatheredMessages, type) != 0;
    if (gathered && !handle_.handshake->agreed.abbreviated && !endsRecord(handle_, type)) return {};
    ZEL_TRY(queueGathered());
    // The room is kept for the next message of the handshake, but not by a connection that has none to send.
    if (std::ranges::count(kLastOfHandshake, type) != 0) gathered_ = Bytes();
    settleReadiness(std::ranges::count(kLastOfFlight, type) != 0 || !holdsUntilComplete());
    return {};
}

Result TLSV10HandshakeFlight::addChangeCipherSpec(RecordProtection protection, CompressionMethod compression) {
    ZEL_TRY(queueGathered());
    ZEL_TRY(writer_.changeCipherSpec(std::move(protection), compression, !holdsUntilComplete()));
    settleReadiness(!holdsUntilComplete());
    return {};
}

Result TLSV10HandshakeFlight::addRecord(ContentType type, ByteView fragment) {
    return writer_.queue(type, fragment, maxFragmentLength(handle_));
}

Result TLSV10HandshakeFlight::send() {
    ready_ = false;
    Result written;
    // Only a handshake with I/O events holds its records back as a flight; otherwise they merely leave the queue.
    if (handle_.isUsingNonBlockingHandshakes()) {
        ZEL_TRACE_FUNCTION("TLSV10HandshakeFlight::send");
        written = handle_.transport.flushDumpingRecords();
    } else {
        written = handle_.transport.flush();
    }
    if (written.failed()) ready_ = true;
    return written;
}

void TLSV10HandshakeFlight::settleReadiness(bool complete) {
    if (handle_.isUsingNonBlockingHandshakes()) ZEL_TRACE_LEAF_FUNCTION("TLSV10HandshakeFlight::isReadyToSend");
    if (complete) ready_ = true;
}

bool TLSV10HandshakeFlight::holdsUntilComplete() const {
    return handle_.isUsingNonBlockingHandshakes() || handle_.handshake->agreed.newSessionTicketPending;
}

Result TLSV10HandshakeFlight::queueGathered() {
    if (gathered_.empty()) return {};
    // Emptied on every way out, as its records are queued or the connection fails.
    const struct Emptying {
        Bytes& gathered;
        ~Emptying() { gathered.clear(); }
    } emptying{gathered_};
    return addRecord(ContentType::Handshake, gathered_);
}

}  // namespace zel
