#pragma once

#include <array>
#include <optional>

#include "connection/transport.h"
#include "negotiation/suite_table.h"
#include "platform/crypto/cipher.h"
#include "platform/crypto/digest.h"

namespace zel {

/// The records of an SSL 2.0 connection after its first. Reads and writes can be repeated after any failure of the
/// transport, and one thread may read while another writes.
class Ssl2Records {
public:
    /// The peer's hello has been read, and a client's own has been sent: each was record 0 of its direction.
    Ssl2Records(Transport& transport, bool isServer) : transport_(transport), writeSequence_(isServer ? 0 : 1) {}

    /// Both directions start from the same `iv`.
    void setKeys(const ZELKRYCompositeAlgorithmFactory& factory, CipherKind cipher, ByteView readKey, ByteView writeKey,
                 ByteView iv);

    /// Reads the next record as it is, and makes it the `message`.
    Result SSLV2_ReadRecord();
    /// The same for a protected record. Only an ERROR message may still come in the clear.
    Result SSLV2_ReadMessage();
    /// What is left of the last record; it lasts until the next read.
    ByteView message() const { return message_; }
    void endRecord();
    /// Application data, never of more than one record.
    Transfer SSLV2_Read(MutableByteView destination);

    /// Writes a message as one record without protection.
    Result sendClear(ByteView message);
    /// Protects and writes data of any length. Writing nothing finishes an interrupted write.
    Transfer SSLV2_Write(ByteView data);
    /// Protects as much of `data` as one record holds, and leaves that with the transport. Gives the bytes taken; fails
    /// before there are keys.
    Transfer queueRecord(ByteView data);

private:
    /// The key of a direction is its MAC secret too.
    struct Direction {
        Direction(const ZELKRYCompositeAlgorithmFactory& factory, CipherKind kind, CipherDirection way, ByteView secret,
                  ByteView iv);
        ~Direction();
        Direction(const Direction&) = delete;
        Direction& operator=(const Direction&) = delete;
        DigestValue SSLV2CalcMAC(ByteView dataAndPadding, uint32_t sequence);

        SecretBytes key;
        Cipher cipher;
        Digest md5;
    };

    struct Header {
        size_t length;
        size_t padding;
        bool escape;
    };

    Result readHeader(Header& header);
    Result unprotect();
    bool holdsClearError() const;

    Transport& transport_;

    // The reader's
    std::optional<Direction> read_;
    uint32_t readSequence_ = 1;
    std::array<uint8_t, 3> headerBytes_{};
    bool hasHeaderStart_ = false;
    /// Of the record whose body is arriving.
    std::optional<Header> header_;
    size_t padding_ = 0;
    RecordBuffer body_;
    ByteView message_;

    // The writer's
    std::optional<Direction> write_;
    uint32_t writeSequence_;
};

}  // namespace zel
