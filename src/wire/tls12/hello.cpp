/*
 * Decodes the borrowed hellos and the SSL 2.0 hello, whose lengths all precede its values. The
 * borrowed fields point into the input, which must outlive them.
 */
#include "wire/tls12/hello.h"

namespace zel::zelsslProtocolDissector {

void SSLV3ClientHelloFields::decode(zelsslData& in) {
    in.decode(client_version, random, session_id, cipher_suites, compression_methods);
    decodeExtensionBlock(in);
}

void SSLV3ClientHelloFields::decodeExtensionBlock(zelsslData& in) {
    extensions = {};
    if (in.atEnd()) return;
    const ByteView block = in.remaining();
    // `readVector` returns the contents without their length, so the width is added back: contents
    // of 5 bytes give a view of 7. `block` is taken first because the read moves `in` forward.
    extensions = block.first(kExtensionBlockLengthSize + in.readVector(kExtensionBlockLengthSize).size());
}

void SSLV3ServerHelloFields::decode(zelsslData& in) {
    in.decode(server_version, random, session_id, cipher_suite, compression_method);
    extensions = in.readRemaining();
}

void SSLV2ClientHello::decode(zelsslData& in) {
    uint16_t cipherSpecsLength = 0;
    uint16_t sessionIdLength = 0;
    uint16_t challengeLength = 0;
    in.decode(msg, client_version, cipherSpecsLength, sessionIdLength, challengeLength);
    cipher_specs = decodeWire<SSLV2CipherSpecs>(in.readOpaque(cipherSpecsLength));
    session_ID = in.readOpaque(sessionIdLength);
    challenge = in.readOpaque(challengeLength);
}

void SSLV2ClientHello::encode(zelsslWriter& out) const {
    out.encode(msg, client_version);
    // Same order as the values below, since the decoder matches them by position.
    for (const size_t length : {wireLength(cipher_specs), session_ID.size(), challenge.size()}) {
        out.writeInteger(length, sizeof(uint16_t));
    }
    out.encode(cipher_specs, session_ID, challenge);
}

}  // namespace zel::zelsslProtocolDissector
