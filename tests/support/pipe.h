#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "common/protocol.h"
#include "platform/base/bytes.h"

namespace zel::test {

/// An SSL 3.0 or TLS record as it travels.
struct Record {
    ContentType type;
    ProtocolVersion version;
    Bytes body;

    Bytes encode() const;
};

/// A handshake message.
struct Message {
    HandshakeType type;
    Bytes body;

    Bytes encode() const;
};

/// What to deliver in place of the record or message that was written: nothing, itself, or anything else.
using RecordFilter = std::function<std::vector<Record>(Record)>;
using MessageFilter = std::function<std::vector<Message>(Message)>;

/// Changes the body of each message of one type.
MessageFilter altering(HandshakeType type, std::function<void(Bytes&)> change);
MessageFilter dropping(HandshakeType type);
MessageFilter repeating(HandshakeType type);

/// One direction of an in-memory connection, which a test can watch, cut and alter.
class Pipe {
public:
    /// Sees every record but those of SSL 2.0.
    RecordFilter onRecord;
    /// Sees those, header included, and gives the bytes to deliver.
    std::function<Bytes(Bytes)> onSsl2Record;
    /// Sees the handshake messages before the first ChangeCipherSpec; each result travels in a record of its own.
    MessageFilter onMessage;
    /// Is asked before each read or write of this pipe: 0 lets it go ahead, anything else fails it with that errno.
    std::function<int()> beforeRead;
    std::function<int()> beforeWrite;
    /// The most bytes that one read gives or one write takes.
    size_t chunk = SIZE_MAX;
    /// Once the pipe is empty, reads see the end of the stream.
    bool closed = false;

    /// All that was written, before any filter.
    const Bytes& written() const { return written_; }
    std::vector<Record> records() const;
    /// The handshake messages that were written before the first ChangeCipherSpec.
    std::vector<Message> messages() const;
    /// The body of the first of those that has this type; the test fails if there is none.
    Bytes message(HandshakeType type) const;

    /// Delivers bytes that the writer never wrote.
    void inject(ByteView bytes) { readable_.insert(readable_.end(), bytes.begin(), bytes.end()); }
    /// Takes away what has not been read yet.
    Bytes intercept();
    bool empty() const { return readable_.empty(); }

    size_t write(ByteView bytes);
    size_t read(MutableByteView buffer);

private:
    void deliver(Record record);

    Bytes written_;
    size_t filtered_ = 0;
    Bytes partialMessage_;
    bool encrypted_ = false;
    std::deque<uint8_t> readable_;
};

}  // namespace zel::test
