/*
 * Gathers one side's handshake messages into a flight, writes it fragment by fragment, and can
 * write it again later. Each message gets its number and epoch when it is added, and sending moves
 * the whole list from current_ to previous_, so a repeat carries the same values. A
 * ChangeCipherSpec raises the epoch for the messages added after it, while the writer changes keys
 * only when that item has been written.
 */
#include "dtls/flight.h"

#include "common/trace.h"

namespace zel {
namespace {

using namespace zelsslProtocolDissector;
using enum HandshakeType;

constexpr DissectorError kNotAFlightMessage{400001};

struct FlightMember {
    Flight flight;
    HandshakeType type;
    bool operator==(const FlightMember&) const = default;
};

/// Tickets, stapled statuses and NextProtocol have no place in DTLS.
constexpr FlightMember kFlightMembers[] = {
    {Flight::HelloRequest, HelloRequest},
    {Flight::ClientHello, ClientHello},
    {Flight::HelloVerifyRequest, HelloVerifyRequest},
    {Flight::HelloWithCookie, ClientHello},
    {Flight::ServerKeys, ServerHello},
    {Flight::ServerKeys, Certificate},
    {Flight::ServerKeys, ServerKeyExchange},
    {Flight::ServerKeys, CertificateRequest},
    {Flight::ServerKeys, ServerHelloDone},
    {Flight::ClientFinished, Certificate},
    {Flight::ClientFinished, ClientKeyExchange},
    {Flight::ClientFinished, CertificateVerify},
    {Flight::ClientFinished, Finished},
    {Flight::ServerFinished, Finished},
};

/// The body bytes of one fragment: at least one, however small the MTU.
size_t fragmentLimit(const DTLSWriteRecord& writer) {
    constexpr size_t kHeader = DTLSV10HandshakeFragment::kHeaderLength;
    // The limit is raised before the header is taken off, or the unsigned difference could wrap.
    // With the 12-byte header of DTLS, a writer limit of 10 becomes 13 and leaves 1 byte, so the
    // loop that cuts a message always gets on.
    return std::max(writer.GetMaxFragmentLength(), kHeader + 1) - kHeader;
}

}  // namespace

bool belongsToFlight(HandshakeType type, Flight flight) {
    return std::ranges::count(kFlightMembers, FlightMember{flight, type}) != 0;
}

bool endsFlight(HandshakeType type) {
    return type == HelloRequest || type == ClientHello || type == HelloVerifyRequest || type == ServerHelloDone ||
           type == Finished;
}

void DTLSFlight::addMessage(HandshakeType type, ByteView body) {
    ZEL_TRACE_FUNCTION("DTLSV10Protocol::SendHandshakeMessageToFlight");
    // Checked before the number is taken, so a refused message leaves no gap in the sequence.
    if (!belongsToFlight(type, flight_))
        throw zelsslDissectorException(kNotAFlightMessage, "not a flight message - internal error");
    current_.push_back({type, epoch_, nextSequence_++, toBytes(body)});
    ready_ = endsFlight(type);
}

void DTLSFlight::startHandshake(Flight first, bool followsHelloRequest) {
    flight_ = first;
    current_.clear();
    ready_ = false;
    // The HelloRequest used number 0, so the first message of the server's answer gets 1. The
    // epoch is not reset in either case, because the keys in use stay until the next
    // ChangeCipherSpec.
    if (followsHelloRequest) return;
    nextSequence_ = 0;
    clearPreviousFlight();
}

void DTLSFlight::addChangeCipherSpec(RecordProtection protection) {
    ZEL_TRACE_FUNCTION("DTLSV10Protocol::SendChangeCipherSpecMessageToFlight");
    // The item itself keeps the old epoch: in a first handshake ChangeCipherSpec goes out in epoch
    // 0 and Finished in epoch 1. Its sequence of 0 is only a filler and uses up no message number.
    current_.push_back({std::nullopt, epoch_++, 0, encodeWire(DTLSV10ChangeCipherSpec())});
    pendingProtection_ = std::move(protection);
}

Result DTLSFlight::send() {
    previous_ = std::exchange(current_, {});
    flight_ = nextFlight(flight_);
    ready_ = false;
    for (const Item& item : previous_) {
        ZEL_TRY(SendHandshakeFlight(item));
        // The keys must change right here, before the loop reaches Finished. Sending again leaves
        // this out, as the writer has moved on already.
        if (!item.type) writer_.IncrementEpochWriteState(std::exchange(pendingProtection_, {}));
    }
    return {};
}

Result DTLSFlight::ReSendPreviousHandshakeMessageFlight() {
    ZEL_TRACE_FUNCTION("DTLSV10Protocol::ReSendPreviousHandshakeMessageFlight");
    if (tracing(kTraceMessages)) {
        // After a send, flight_ names the next flight to collect, so the one being repeated is two
        // lower: 4 now means that 2 was sent.
        ZEL_TRACE_INFO("isServer: ", toWire(flight_) % 2 == 0,
                       "\nReSendPreviousHandshakeMessageFlight: ", toWire(flight_) - 2,
                       previous_.empty() ? "\nNot Ready" : "\nReady");
    }
    // A stream that has not even taken the first copy needs no second one.
    if (writer_.hasUnsent()) return {};
    for (const Item& item : previous_) ZEL_TRY(SendHandshakeFlight(item));
    return {};
}

Result DTLSFlight::SendHandshakeFlight(const Item& item) {
    ZEL_TRACE_FUNCTION("DTLSHandle::SendHandshakeFlight");
    if (!item.type) return writer_.writeUnreliably(ContentType::ChangeCipherSpec, item.body, item.epoch);

    const DTLSV10Handshake message(*item.type, item.sequence, item.body);
    size_t offset = 0;
    // The body is tested after the first pass, so that a message without one, such as
    // ServerHelloDone, still goes out as a single empty fragment.
    do {
        const DTLSV10HandshakeFragment fragment = message.fragment(offset, fragmentLimit(writer_));
        ZEL_TRY(writer_.writeUnreliably(ContentType::Handshake, encodeWire(fragment), item.epoch));
        offset += fragment.body.size();
    } while (offset < item.body.size());
    return {};
}

}  // namespace zel
