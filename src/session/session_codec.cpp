/*
 * Turns a session into a DER SEQUENCE and back. One template, describeRecord, names the fields in
 * order, and three visitors walk it: FieldSizer finds an upper bound on the length, FieldWriter
 * writes and FieldReader reads. The writer and the reader count positions separately and have to
 * agree on them, since a field is known by its tag alone. encodeSession runs the sizer and then
 * the writer; decodeSession runs the reader and then checks some values that well-formed DER does
 * not vouch for.
 */
#include "session/session_codec.h"

#include <algorithm>

#include "platform/asn1/der.h"
#include "platform/base/exception.h"

namespace zel {
namespace {

constexpr int kFormatVersion = 3;

// Accepts the default limit as well as the negotiable ones, so 2048 passes and 1000 does not.
bool isFragmentLimit(size_t length) {
    return length == kMaxPlaintextLength || std::ranges::count(kMaxFragmentLengths, length) != 0;
}

/// The record is a SEQUENCE of these fields, each tagged [n] IMPLICIT with its position.
template <class Version, class Session, class Fields>
void describeRecord(Version& version, Session& session, Fields& fields) {
    // The order of these calls is the format: the version is [0], sessionID [1] and
    // localCertDigest [25]. Adding, removing or moving a field in the middle shifts the tags after
    // it, so records of the two layouts cannot be told apart unless kFormatVersion changes as
    // well.
    fields.required(version);
    fields.required(session.sessionID);
    fields.required(session.peerID);
    fields.required(session.expiry);
    fields.required(session.masterSecret);
    fields.ifNotEmpty(session.keyArg);
    fields.ifNotEmpty(session.peerCertChain);
    fields.required(session.cipherSpec);
    fields.required(session.isServer);
    fields.required(session.majorVersion);
    fields.required(session.minorVersion);
    fields.required(session.maxFragmentLength);
    fields.ifNotEmpty(session.serverName);
    fields.required(session.serverNameCritical);
    fields.required(session.extendedRandomLength);
    fields.required(session.extendedRandom);
    fields.required(session.ocspStatusRequested);
    fields.ifNotEmpty(session.signatureAlgorithms);
    fields.required(session.compressionMethod);
    fields.required(session.sessionTicket);
    fields.required(session.encryptThenMAC);
    fields.required(session.extendedMasterSecret);
    fields.required(session.longTermSupport);
    fields.ifNotEmpty(session.requestedServerName);
    fields.required(session.tls13Ticket);
    fields.ifNotEmpty(session.localCertDigest);
}

class FieldWriter {
public:
    explicit FieldWriter(der::Writer& writer) : writer_(writer) {}

    template <class T>
    void required(const T& value) {
        const der::Tag tag = der::implicitTag(position_++);
        // A bool is a scalar type too, so it has to be tested first, or it would be written as an
        // INTEGER.
        if constexpr (std::is_same_v<T, bool>) {
            writer_.writeBoolean(value, tag);
        } else if constexpr (std::is_scalar_v<T>) {
            writer_.writeInteger(static_cast<int64_t>(value), tag);
        } else {
            writer_.writeOctets(value, tag);
        }
    }

    void ifNotEmpty(ByteView value) {
        if (value.empty()) {
            // A field that is left out still uses up its number: with neither keyArg nor
            // peerCertChain, tag [4] is followed by [7].
            ++position_;
        } else {
            required(value);
        }
    }

private:
    der::Writer& writer_;
    unsigned position_ = 0;
};

/// Adds up at least as much as the fields take: each has a header of at most two bytes and a length of up to eight,
/// and a number takes at most nine bytes.
class FieldSizer {
public:
    template <class T>
    void required(const T& value) {
        if constexpr (std::is_scalar_v<T>) {
            // Booleans are counted like full-width numbers, at 19 bytes with a 64-bit size_t. Too
            // high a sum costs only spare room.
            size_ += kMaxHeaderSize + sizeof(int64_t) + 1;
        } else {
            size_ += kMaxHeaderSize + value.size();
        }
    }
    // Counts a header even for an empty field, which the writer leaves out; the sum stays an upper
    // bound.
    void ifNotEmpty(ByteView value) { required(value); }

    size_t size() const { return size_; }

private:
    static constexpr size_t kMaxHeaderSize = 2 + sizeof(size_t);
    /// The SEQUENCE around the fields.
    size_t size_ = kMaxHeaderSize;
};

class FieldReader {
public:
    explicit FieldReader(der::Reader& reader) : reader_(reader) {}

    template <class T>
    void required(T& value) {
        const der::Tag tag = der::implicitTag(position_++);
        if constexpr (std::is_same_v<T, bool>) {
            value = reader_.readBoolean(tag);
        } else if constexpr (std::is_scalar_v<T>) {
            value = static_cast<T>(reader_.readInteger(tag));
        } else {
            const ByteView octets = reader_.readOctets(tag);
            // The octets are a view, so they are copied here and the session does not depend on
            // the input afterwards.
            value.assign(octets.begin(), octets.end());
        }
    }

    template <class T>
    void ifNotEmpty(T& value) {
        // This only peeks at the tag. `required` advances the position itself, so the other branch
        // has to do it by hand; an absent field keeps its empty default.
        if (reader_.nextIs(der::implicitTag(position_))) {
            required(value);
        } else {
            ++position_;
        }
    }

private:
    der::Reader& reader_;
    unsigned position_ = 0;
};

}  // namespace

SecretBytes encodeSession(const ZelSSLSession& session) {
    FieldSizer sizer;
    describeRecord(kFormatVersion, session, sizer);
    der::Writer writer;
    // The room is settled before the first field is written, so that a buffer that receives the
    // master secret need not grow on the way.
    writer.reserve(sizer.size());
    writer.nest(der::kSequence, [&] {
        FieldWriter fields(writer);
        describeRecord(kFormatVersion, session, fields);
    });
    return writer.take();
}

std::optional<ZelSSLSession> decodeSession(ByteView der) {
    ZelSSLSession session;
    // Read at full width, so that a version of 2^32 + 3 is not cut down to 3 and accepted.
    int64_t version = 0;
    try {
        der::Reader reader = der::Reader::open(der);
        FieldReader fields(reader);
        describeRecord(version, session, fields);
        reader.expectEnd();
    } catch (const ZELException&) {
        return std::nullopt;
    }

    if (version != kFormatVersion || session.cipherSpec.size() != kV2CipherSpecLength ||
        session.sessionID.size() > kMaxSessionIdLength) {
        return std::nullopt;
    }
    // An unknown limit is replaced and does not fail the record: 1000 becomes kMaxPlaintextLength.
    // A negative number turns into a huge size_t in the reader's cast and ends the same way.
    if (!isFragmentLimit(session.maxFragmentLength)) {
        session.maxFragmentLength = ZelSSLSessionRecord().maxFragmentLength;
    }
    return session;
}

}  // namespace zel
