#pragma once

#include "platform/crypto/keys.h"
#include "tls13/post_quantum/key_encapsulation.h"

// The post-quantum mode, which only this library speaks. To any other peer it looks like an unknown extension.
//
//     ClientHello          marked random, Kyber public key
//     HelloRetryRequest    marked cookie, Kyber ciphertext
//     ClientHello          (EC)DHE share, encrypted under the Kyber secret
//     ServerHello          likewise
//
// From there on it is TLS 1.3, but that a side with two key labels proves both keys (see "double_authentication.h").

namespace zel {

class tls13ProtocolProcessor;

/// What the mode adds to the state of a handshake or of a post-handshake authentication.
class tls13PQCCryptoProcessor {
public:
    /// That of the running handshake, made on first use.
    static tls13PQCCryptoProcessor& of(tls13ProtocolProcessor& protocol);

    explicit tls13PQCCryptoProcessor(tls13ProtocolProcessor& protocol);

    /// Keys `keySchedule`, once the HelloRetryRequest is the last message of the transcript.
    void makeHandshakeSecrets();

    tls13KyberCrypto kyber;
    tls13CryptoPQCKeySchedule keySchedule;

    /// The first of the peer's two chains, once it has passed.
    Bytes savedPeerChain;
    PublicKeyPtr savedPeerKey;

private:
    tls13ProtocolProcessor& protocol_;
};

}  // namespace zel
