#pragma once

#include "wire/tls13/messages.h"

// The extension list of each TLS 1.3 message: `encode` gives the list to send, and `decode` judges and applies a
// received one. What lasts beyond the message goes into `protocol.state()` or the connection. A hello is a retried
// one when `state().helloRetryRequested` is set. Refusals are thrown, those with an alert by `protocol.fail`.

namespace zel {

class tls13ProtocolProcessor;

/// Whether a first hello lets the handshake go on as TLS 1.3.
enum class VersionChoice { Tls13, Earlier };
enum class KeyShareChoice { Agreed, RetryNeeded };

struct tls13ClientHelloExtns {
    /// Fills the empty list of `state().clientHello`, whose other fields are complete. With `state().ticketOffer` the
    /// list has psk_key_exchange_modes, and ends with pre_shared_key, whose binder is filled in afterwards.
    static void encode(tls13ProtocolProcessor& protocol);

    /// The first look at `state().clientHello`. A retried hello never gives `Earlier`.
    static VersionChoice decodeSupportedVersions(tls13ProtocolProcessor& protocol);
    /// Everything else: settles the own key and, if it can, the shared secret and `state().serverKeyShare`. It checks
    /// the form of pre_shared_key, but leaves the tickets alone. A retried hello never gives `RetryNeeded`.
    static KeyShareChoice decode(tls13ProtocolProcessor& protocol);
};

struct tls13HelloRetryRequestExtns {
    /// Both set `state().requestedGroup`.
    static void encode(tls13ProtocolProcessor& protocol, zelsslTLS13::TLSV13ExtensionList& list);
    static void decode(tls13ProtocolProcessor& protocol, const zelsslTLS13::TLSV13ExtensionList& list);
};

struct tls13ServerHelloExtns {
    static void encode(tls13ProtocolProcessor& protocol, zelsslTLS13::TLSV13ExtensionList& list);
    /// Sets `state().serverKeyShare` and, if the server took the ticket, `state().selectedIdentity`. After a
    /// HelloRetryRequest it never gives `Earlier`.
    static VersionChoice decode(tls13ProtocolProcessor& protocol, const zelsslTLS13::TLSV13ExtensionList& list);
};

struct tls13EncryptedExtensionsExtns {
    static void encode(tls13ProtocolProcessor& protocol, zelsslTLS13::TLSV13ExtensionList& list);
    static void decode(tls13ProtocolProcessor& protocol, const zelsslTLS13::TLSV13ExtensionList& list);
};

struct tls13CertificateRequestExtns {
    /// Also runs after the handshake, when there is no `state()`.
    static void encode(tls13ProtocolProcessor& protocol, zelsslTLS13::TLSV13ExtensionList& list);
    /// Sets the peer's two lists of signature schemes, and may change the own key.
    static void decode(tls13ProtocolProcessor& protocol, const zelsslTLS13::TLSV13ExtensionList& list);
};

struct tls13CertificateEntryExtns {
    /// For the first entry; the others have no extensions. May wait for an OCSP responder.
    static void encode(tls13ProtocolProcessor& protocol, zelsslTLS13::TLSV13ExtensionList& list);
    /// For each entry in turn: `stapled` says whether an entry before it had a staple, and the result whether one has
    /// now. A message has one staple, in whichever entry, held against the peer's own certificate in
    /// `state().peerCertificateChain`.
    static bool decode(tls13ProtocolProcessor& protocol, const zelsslTLS13::TLSV13ExtensionList& list,
                       bool stapled = false);
};

}  // namespace zel
