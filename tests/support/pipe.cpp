/*
 * Carries bytes in one direction in memory, and lets filters change them on the way. `write` keeps
 * all it takes in `written_` and, when a filter is set, passes on only whole records: SSL 2.0 ones
 * to their own filter, others through the message filter and then the record filter. The results
 * queue up in `readable_` for `read`. `records` and `messages` parse `written_` afresh, so they
 * show what the writer sent, not what was delivered.
 */
#include "support/pipe.h"

#include <gtest/gtest.h>

#include <optional>

namespace zel::test {
namespace {

// An SSL 3.0 or TLS record starts with its content type, 20 to 24; any other first byte is taken
// for an SSL 2.0 header. The stream must not be empty.
bool isSsl2Record(ByteView stream) {
    return stream[0] < toWire(ContentType::ChangeCipherSpec) || stream[0] > toWire(ContentType::Heartbeat);
}

/// The record at the front of `stream`, header included; empty while it is incomplete.
ByteView frontRecord(ByteView stream) {
    if (stream.size() < kRecordHeaderLength) return {};
    // With the high bit set, an SSL 2.0 header has two bytes and a 15-bit length: 0x802E makes 2 +
    // 46 = 48 bytes. Otherwise it has three, the last counting the padding, and a 14-bit length.
    const size_t leading = readBigEndian(stream.first(2));
    const size_t size = !isSsl2Record(stream) ? kRecordHeaderLength + readBigEndian(stream.subspan(3, 2))
                        : leading & 0x8000    ? 2 + (leading & 0x7FFF)
                                              : 3 + (leading & 0x3FFF);
    return size <= stream.size() ? stream.first(size) : ByteView();
}

Record decodeRecord(ByteView bytes) {
    return {static_cast<ContentType>(bytes[0]), {bytes[1], bytes[2]}, toBytes(bytes.subspan(kRecordHeaderLength))};
}

std::optional<Message> takeMessage(Bytes& stream) {
    if (stream.size() < kHandshakeHeaderLength) return std::nullopt;
    const size_t length = readBigEndian(ByteView(stream).subspan(1, 3));
    if (stream.size() < kHandshakeHeaderLength + length) return std::nullopt;
    Message message{static_cast<HandshakeType>(stream[0]),
                    toBytes(ByteView(stream).subspan(kHandshakeHeaderLength, length))};
    stream.erase(stream.begin(), stream.begin() + kHandshakeHeaderLength + length);
    return message;
}

}  // namespace

Bytes Record::encode() const {
    Bytes bytes{toWire(type), version.major, version.minor};
    appendWithLength(bytes, body, 2);
    return bytes;
}

Bytes Message::encode() const {
    Bytes bytes{toWire(type)};
    appendWithLength(bytes, body, 3);
    return bytes;
}

MessageFilter altering(HandshakeType type, std::function<void(Bytes&)> change) {
    return [=](Message message) {
        if (message.type == type) change(message.body);
        return std::vector{message};
    };
}

MessageFilter dropping(HandshakeType type) {
    return [=](const Message& message) { return std::vector(message.type == type ? 0 : 1, message); };
}

MessageFilter repeating(HandshakeType type) {
    return [=](const Message& message) { return std::vector(message.type == type ? 2 : 1, message); };
}

std::vector<Record> Pipe::records() const {
    std::vector<Record> records;
    for (ByteView rest = written_, front; !(front = frontRecord(rest)).empty(); rest = rest.subspan(front.size())) {
        if (!isSsl2Record(front)) records.push_back(decodeRecord(front));
    }
    return records;
}

std::vector<Message> Pipe::messages() const {
    Bytes stream;
    // Bodies are joined before they are split, since a message may span records or share one.
    // After a ChangeCipherSpec they are encrypted and cannot be split.
    for (const Record& record : records()) {
        if (record.type == ContentType::ChangeCipherSpec) break;
        if (record.type == ContentType::Handshake) append(stream, record.body);
    }
    std::vector<Message> messages;
    while (auto message = takeMessage(stream)) messages.push_back(*message);
    return messages;
}

Bytes Pipe::message(HandshakeType type) const {
    for (const Message& message : messages()) {
        if (message.type == type) return message.body;
    }
    ADD_FAILURE() << "no handshake message of type " << int{toWire(type)};
    return {};
}

Bytes Pipe::intercept() {
    Bytes bytes(readable_.begin(), readable_.end());
    readable_.clear();
    return bytes;
}

size_t Pipe::write(ByteView bytes) {
    bytes = bytes.first(std::min(chunk, bytes.size()));
    append(written_, bytes);
    // Bytes pass at once here, even half a record. A filter that is set later must find
    // `filtered_` at the start of a record, or parsing begins in the middle of one.
    if (!onRecord && !onMessage && !onSsl2Record) {
        inject(ByteView(written_).subspan(filtered_));
        filtered_ = written_.size();
    }
    // An incomplete record is held back until a later write completes it, though the writer is
    // told that its bytes were taken.
    for (ByteView front; !(front = frontRecord(ByteView(written_).subspan(filtered_))).empty();
         filtered_ += front.size()) {
        if (isSsl2Record(front)) {
            inject(onSsl2Record ? onSsl2Record(toBytes(front)) : toBytes(front));
        } else {
            deliver(decodeRecord(front));
        }
    }
    return bytes.size();
}

void Pipe::deliver(Record record) {
    // Set by the ChangeCipherSpec itself. From then on handshake records are ciphertext and pass
    // whole, without `onMessage`.
    encrypted_ = encrypted_ || record.type == ContentType::ChangeCipherSpec;
    std::vector<Record> records;
    if (onMessage && !encrypted_ && record.type == ContentType::Handshake) {
        // Fragments gather across records. Each message that the filter gives leaves with the type
        // and version of the record that completed the original.
        append(partialMessage_, record.body);
        while (auto message = takeMessage(partialMessage_)) {
            for (const Message& sent : onMessage(*message))
                records.push_back({record.type, record.version, sent.encode()});
        }
    } else {
        records.push_back(std::move(record));
    }
    for (const Record& unfiltered : records) {
        for (const Record& sent : onRecord ? onRecord(unfiltered) : std::vector{unfiltered}) inject(sent.encode());
    }
}

size_t Pipe::read(MutableByteView buffer) {
    const size_t count = std::min({chunk, buffer.size(), readable_.size()});
    std::copy_n(readable_.begin(), count, buffer.begin());
    readable_.erase(readable_.begin(), readable_.begin() + count);
    return count;
}

}  // namespace zel::test
