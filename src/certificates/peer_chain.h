#pragma once

#include "common/result.h"
#include "platform/base/bytes.h"

namespace zel {

struct SSLHandle;
struct ZELSSLSocHandle;

// A chain is passed as certificate entries: each DER behind a 3-byte length, the peer's own first, with no length in
// front of them all. Nothing here throws or sends an alert, and every result but success and the two events, even a
// positive one, refuses the chain.

enum class ChainCheck {
    /// May return `Error::WantValidate` or `Error::WantHandshake`, having set the socket's state. Call again with the
    /// same chain.
    Resumable,
    /// Never returns an event.
    Synchronous,
    /// Validation that was put off for a stapled status: its verdict is for this connection only, so it is neither
    /// cached nor queued, and no overriding callback is asked again.
    AfterStapling,
};

/// Judges the peer's chain in the way that the settings ask for: by an overriding callback (whose refusal is
/// `Error::CoreNoCertificate`), cut down to its first certificate, through the status cache, or with events.
Result checkPeerChain(SSLHandle& connection, ByteView entries, ChainCheck how = ChainCheck::Resumable);

/// The application's callback validates in place of the library, so there is nothing to put off for a stapled status.
bool applicationValidatesChains(const SSLHandle& connection);

/// Whether a resumable `checkPeerChain` goes by way of events.
bool validatesWithEvents(const SSLHandle& connection);

/// Validates a chain that the application brings, in the socket's role but never by pass-through.
Result validateForApplication(ZELSSLSocHandle& socket, ByteView entries, bool useStatusCache);

/// SSL 2.0: validates one DER certificate, without callback, cache or events.
Result cms_validateCert(SSLHandle& connection, ByteView der);

}  // namespace zel
