#include "tls12/engine/flight.h"

#include "common/trace.h"
#include "connection/ssl_handle.h"
#include "session/session.h"
#include "wire/tls12/handshake.h"

namespace zel {
namespace {

using enum HandshakeType;

/// In a full handshake these share a record with the message that follows them.
constexpr HandshakeType kGatheredMessages[] = {ServerHello,       Certificate,        CertificateStatus,
                                               ServerKeyExchange, CertificateRequest, ClientKeyExchange,
                                               CertificateVerify};
constexpr HandshakeType kLastOfFlight[] = {HelloRequest, ClientHello, ServerHelloDone, Finished};
/// After these this side sends nothing more until a handshake starts.
constexpr HandshakeType kLastOfHandshake[] = {HelloRequest, Finished};

}  // namespace

size_t maxFragmentLength(const SSLHandle& handle) {
    return std::min(handle.session->maxFragmentLength, handle.provenSession().maxFragmentLength);
}

Result TLSV10HandshakeFlight::addMessage(HandshakeType type, ByteView body) {
    appendWire(gathered_, type, zelsslDissector_24Bits(static_cast<uint32_t>(body.size())), body);
    if (std::ranges::count(kGatheredMessages, type) != 0 && !handle_.handshake->agreed.abbreviated) return {};
    ZEL_TRY(queueGathered());
    // The room is kept for the next message of the handshake, but not by a connection that has none to send.
    if (std::ranges::count(kLastOfHandshake, type) != 0) gathered_ = Bytes();
    if (std::ranges::count(kLastOfFlight, type) != 0 || !holdsUntilComplete()) ready_ = true;
    return {};
}

Result TLSV10HandshakeFlight::addChangeCipherSpec(RecordProtection protection, CompressionMethod compression) {
    ZEL_TRY(queueGathered());
    ZEL_TRY(writer_.changeCipherSpec(std::move(protection), compression, !holdsUntilComplete()));
    if (!holdsUntilComplete()) ready_ = true;
    return {};
}

Result TLSV10HandshakeFlight::addRecord(ContentType type, ByteView fragment) {
    return writer_.queue(type, fragment, maxFragmentLength(handle_));
}

Result TLSV10HandshakeFlight::send() {
    ZEL_TRACE_FUNCTION("TLSV10HandshakeFlight::send");
    ready_ = false;
    const Result written =
        handle_.isUsingNonBlockingHandshakes() ? handle_.transport.flushDumpingRecords() : handle_.transport.flush();
    if (written.failed()) ready_ = true;
    return written;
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
