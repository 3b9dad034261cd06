#pragma once

#include "connection/ssl_protocol.h"
#include "tls12/engine/record_reader.h"
#include "wire/dissector.h"

namespace zel {

/// Consumes the record that has been read, which must hold exactly one `Format`: an alert or ChangeCipherSpec.
template <class Format>
Format takeRecordAs(SSLProtocol& protocol, RecordReader& reader) try {
    const auto decoded = decodeWire<Format>(reader.plaintext());
    reader.consume(reader.plaintext().size());
    return decoded;
} catch (const zelsslDissectorException& malformed) {
    cms_traceException(malformed);
    protocol.fail(Alert::HandshakeFailure, Error::BadMessage, "bad decode");
}

}  // namespace zel
