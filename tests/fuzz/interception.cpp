// The places inside the library where a script takes hold.

#include "common/protocol.h"
#include "common/result.h"
#include "fuzz/conversation.h"
#include "fuzz/intercept.h"
#include "session/session_codec.h"

namespace zel::fuzz {
namespace {

/// Passes what takes the place of `item` to `send`, until that fails.
template <class Send>
Result forward(Layer layer, ByteView item, Send send) {
    if (!isScripted(layer)) return send(item);
    for (const Bytes& replacement : tamper(layer, item)) ZEL_TRY(send(replacement));
    return {};
}

/// The same for content that has a type, which the script sees as its first byte.
template <class Type, class Send>
Result forward(Layer layer, Type type, ByteView content, Send send) {
    if (!isScripted(layer)) return send(type, content);
    Bytes item{toWire(type)};
    append(item, content);
    return forward(layer, item, [&](ByteView bytes) { return send(Type{bytes.front()}, bytes.subspan(1)); });
}

std::vector<Bytes> tamperWithFramed(ByteView message) {
    std::vector<Bytes> messages;
    const auto frame = [&](HandshakeType type, ByteView body) {
        Bytes& framed = messages.emplace_back(1, toWire(type));
        appendBigEndian(framed, body.size(), kHandshakeHeaderLength - 1);
        append(framed, body);
        return Result();
    };
    static_cast<void>(
        forward(Layer::Message, HandshakeType{message.front()}, message.subspan(kHandshakeHeaderLength), frame));
    return messages;
}

}  // namespace

// SSL 2.0

ZEL_INTERCEPT(_ZN3zel12SendClearMsgERNS_9SSLHandleESt4spanIKhLm18446744073709551615EE, Result, sendV2Hello,
              void* connection, ByteView message) {
    return forward(Layer::Message, message, [&](ByteView bytes) { return sendV2HelloReal(connection, bytes); });
}

ZEL_INTERCEPT(_ZN3zel11Ssl2Records9sendClearESt4spanIKhLm18446744073709551615EE, Result, sendV2Clear, void* records,
              ByteView message) {
    return forward(Layer::Message, message, [&](ByteView bytes) { return sendV2ClearReal(records, bytes); });
}

ZEL_INTERCEPT(_ZN3zel11Ssl2Records11SSLV2_WriteESt4spanIKhLm18446744073709551615EE, Transfer, sendV2Protected,
              void* records, ByteView data) {
    if (data.empty()) return sendV2ProtectedReal(records, data);
    const auto send = [&](ByteView bytes) { return sendV2ProtectedReal(records, bytes).result; };
    ZEL_TRY(forward(Layer::Message, data, send));
    return data.size();
}

// SSL 3.0 to TLS 1.2, and DTLS

ZEL_INTERCEPT(_ZN3zel13SSLV3Protocol13SendHandshakeENS_13HandshakeTypeESt4spanIKhLm18446744073709551615EE, Result,
              sendMessage, void* protocol, HandshakeType type, ByteView body) {
    return forward(Layer::Message, type, body, [&](auto... message) { return sendMessageReal(protocol, message...); });
}

ZEL_INTERCEPT(_ZN3zel12RecordWriter5queueENS_11ContentTypeESt4spanIKhLm18446744073709551615EEm, Result, queueRecord,
              void* writer, ContentType type, ByteView content, size_t limit) {
    return forward(Layer::Record, type, content,
                   [&](auto... record) { return queueRecordReal(writer, record..., limit); });
}

ZEL_INTERCEPT(_ZN3zel15DTLSWriteRecord13WriteFragmentENS_11ContentTypeESt4spanIKhLm18446744073709551615EEt, Result,
              writeDatagram, void* writer, ContentType type, ByteView content, uint16_t epoch) {
    return forward(Layer::Record, type, content,
                   [&](auto... record) { return writeDatagramReal(writer, record..., epoch); });
}

ZEL_INTERCEPT(_ZN3zel15DTLSWriteRecord15writeUnreliablyENS_11ContentTypeESt4spanIKhLm18446744073709551615EEt, Result,
              writeFlightDatagram, void* writer, ContentType type, ByteView content, uint16_t epoch) {
    return forward(Layer::Record, type, content,
                   [&](auto... record) { return writeFlightDatagramReal(writer, record..., epoch); });
}

// TLS 1.3

ZEL_INTERCEPT(_ZN3zel20tls13FlightProcessor9push_backESt4spanIKhLm18446744073709551615EE, void, addToFlight,
              void* flight, ByteView message) {
    if (!isScripted(Layer::Message)) return addToFlightReal(flight, message);
    for (const Bytes& replacement : tamperWithFramed(message)) addToFlightReal(flight, replacement);
}

ZEL_INTERCEPT(_ZN3zel20tls13RecordProcessor11queuedWriteENS_11ContentTypeESt4spanIKhLm18446744073709551615EE, void,
              queueTls13Record, void* records, ContentType type, ByteView content) {
    static_cast<void>(forward(Layer::Record, type, content, [&](auto... record) {
        queueTls13RecordReal(records, record...);
        return Result();
    }));
}

ZEL_INTERCEPT(_ZN3zel20tls13RecordProcessor19queuedWriteTogetherERKSt8functionIFSt6vectorIS2_IhSaIhEESaIS4_EEvEE, void,
              queueAuthentication, void* records, const std::function<std::vector<Bytes>()>& makeMessages) {
    if (!isScripted(Layer::Message)) return queueAuthenticationReal(records, makeMessages);
    queueAuthenticationReal(records, [&] {
        std::vector<Bytes> messages;
        for (const Bytes& message : makeMessages())
            std::ranges::copy(tamperWithFramed(message), std::back_inserter(messages));
        return messages;
    });
}

// Stored sessions

ZEL_INTERCEPT(_ZN3zel13decodeSessionESt4spanIKhLm18446744073709551615EE, std::optional<ZelSSLSession>, openSession,
              ByteView der) {
    const std::vector<Bytes> items = tamper(Layer::Opened, der);
    return openSessionReal(items.empty() ? ByteView() : items.back());
}

/// Stores the script's version of a session through `store`.
template <class Store>
bool cache(ZelSSLSession& session, Store store) {
    const SecretBytes encoded = encodeSession(session);
    const std::vector<Bytes> items = tamper(Layer::Cached, encoded);
    if (items.empty() || sameBytes(items.back(), encoded)) return store(session);
    std::optional<ZelSSLSession> changed = openSessionReal(items.back());
    if (changed) changed->ticket = session.ticket;
    return changed && store(*changed);
}

ZEL_INTERCEPT(_ZN3zel18ZELSIDCacheManager6InsertERNS_13ZelSSLSessionE, bool, insertSession, void* manager,
              ZelSSLSession& session) {
    return cache(session, [&](ZelSSLSession& stored) { return insertSessionReal(manager, stored); });
}

ZEL_INTERCEPT(_ZN3zel18ZELSIDCacheManager7ReplaceERNS_13ZelSSLSessionEb, bool, replaceSession, void* manager,
              ZelSSLSession& session, bool touch) {
    return cache(session, [&](ZelSSLSession& stored) { return replaceSessionReal(manager, stored, touch); });
}

}  // namespace zel::fuzz
