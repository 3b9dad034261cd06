#pragma once

#include "wire/tls12/transcript.h"
#include "wire/tls13/hello_display.h"

namespace zel::zelsslTLS13 {

/// A run of TLS 1.3 handshake messages, taken apart to be read by people:
///
///     display(decodeWire<TLSV13HandshakeTransscriptDissector>(transcript), 1)
///
/// It borrows from the transcript. Decoding never fails, and finds nothing in input that does not start with
/// a message; showing throws zelsslDissectorException for a body that does not decode.
struct TLSV13HandshakeTransscriptDissector {
    zelsslProtocolDissector::SSLV3HandshakeTransscriptDissector elements;
    MarkTest isMarked = nullptr;

    void decode(zelsslData& in);
};

void show(Display& out, const TLSV13HandshakeTransscriptDissector& transcript);

}  // namespace zel::zelsslTLS13
