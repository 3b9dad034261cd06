#pragma once

#include "common/trace.h"
#include "connection/ssl_handle.h"
#include "wire/tls12/display.h"
#include "wire/tls12/handshake.h"

// What the senders and receivers of the hellos have in common.

namespace zel {

/// The highest stream version up to TLS 1.2 in `mask`, or the highest datagram version; SSL 3.0 if there is none.
ProtocolVersion getHighestVersion(ProtocolMask mask, bool datagram);

/// The kind of the connection's own key; `Any` when it has none that a suite can use.
ServerKeyKind getLocalKeyKind(const SSLHandle& handle);
/// In the Suite B modes the own key must lie on the mode's curves.
Result checkSuiteBKey(SSLHandle& handle);
/// Notes in the session which certificate this side uses.
void rememberLocalCertificate(SSLHandle& handle);

/// Takes `suite` as the one that this handshake negotiates.
Result setPendingSuite(SSLHandle& handle, SuiteId suite);
/// Once both hellos are in the transcript: makes the hash of them that long-term support signs. False if the suite
/// has no place in that profile.
bool makeHelloHash(SSLHandle& handle);
/// Forgets what earlier validations on this socket found.
void resetValidationRecord(SSLHandle& handle);

/// The message with its header, as a dump.
std::string dumpMessage(HandshakeType type, ByteView body);

/// Traces a hello as bytes and then field by field.
template <class Hello>
void traceHello(const char* label, ByteView body) {
    if (!tracing(kTraceMessages)) return;
    ZEL_TRACE(kTraceMessages, label, dumpMessage(Hello::kType, body), '\n');
    try {
        const auto hello = decodeWire<Hello>(body);
        ZEL_TRACE(kTraceMessages, display(hello));
    } catch (const ZELException&) {
        ZEL_TRACE_ERROR("Warning: Dissector Fail - possible corrupt data or attack");
    }
}

}  // namespace zel
