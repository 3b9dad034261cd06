/*
 * Splits a handshake transcript into messages and prints them one by one. Decoding fills a list of
 * messages, an optional SSL 2.0-format hello that can only come first, and the bytes that fit
 * neither. Printing picks a layout by message type. Where the layout depends on a key exchange or
 * version that the transcript does not state, the candidates are tried in a fixed order, each from
 * the same position, so a failed attempt must not consume input.
 */
#include "wire/tls12/transcript.h"

#include "wire/tls12/hello_display.h"
#include "wire/tls12/key_exchange.h"
#include "wire/tls12/names.h"

namespace zel::zelsslProtocolDissector {
namespace {

constexpr size_t kMaxElements = 100;

void showParams(Display& out, const ServerECDHParams& params) {
    out.child("ECParameters", [&] {
        out.child("ECCurveType", [&] { out.number(params.curve_type); });
        out.child("ECCurve", [&] {
            // The group is shown byte by byte: secp256r1, code 23, becomes 0 and 23.
            for (const uint8_t byte : encodeWire(params.namedcurve)) out.numberChild(byte);
        });
    });
    out.bytesChild("ECPoint", params.point);
}

void showParams(Display& out, const ServerRSADHParams& params) {
    out.child("DHParams", [&] {
        // All three numbers carry the same label, so only their order tells them apart: p, g, then
        // Ys outside DHParams.
        out.bytesChild("DHParamDissector", params.dh_p);
        out.bytesChild("DHParamDissector", params.dh_g);
    });
    out.bytesChild("DHParamDissector", params.dh_Ys);
}

// A transcript does not say which key exchange was used, so the first form that fits is shown.
void showServerKeyExchange(Display& out, ByteView body) {
    zelsslData in(body);
    if (const auto ecdh = in.tryRead<ServerECDHParams>()) {
        out.child("ECDHServerKeyExchange", [&] { out.child("ServerECDHParams", [&] { showParams(out, *ecdh); }); });
    } else if (const auto dh = in.tryRead<ServerRSADHParams>()) {
        out.child("RSADHServerKeyExchange", [&] { out.child("ServerRSADHParams", [&] { showParams(out, *dh); }); });
    } else {
        out.child("zelsslDissector_Composite", [&] { out.child("zelsslDissector_Composite", [] {}); });
    }
    // Whatever follows the parameters counts as the signature; if neither form fitted, that is the
    // whole body.
    out.bytesChild("SignatureData", in.readRemaining());
}

void showCertificateVerify(Display& out, const SSLV3Handshake& message) {
    zelsslData in(message.body);
    // The form without an algorithm goes first. A TLS 1.2 body starting 04 01 01 00 with a
    // 256-byte signature fails it, because 04 01 read as a length asks for 1025 bytes and only 258
    // follow, so the next form is tried.
    if (const auto plain = in.tryRead<SSLV3CertificateVerify>()) {
        out.bytes(plain->signature);
    } else if (const auto named = in.tryRead<TLSV12CertificateVerify>()) {
        out.child("TLSV12SignatureAndHashAlgorithm", [&] {
            out.numberChild(named->algorithm.hash);
            out.numberChild(named->algorithm.signature);
        });
        out.bytesChild("zelsslDissector_Length2ByteVector", named->signature);
    } else {
        out.write("Indecipherable...\n");
        show(out, message);
    }
}

void showMessage(Display& out, const SSLV3Handshake& message, const std::vector<SSLV3Handshake>& all) {
    const auto showFrame = [&] {
        showMessageHeading(out, handshakeTypeName(message.msg_type));
        show(out, message);
    };
    // Each hello brings all hellos of its type with it.
    const auto showHellos = [&](auto showHello) {
        // With two ClientHellos in the transcript, showing either one prints both. The hello
        // functions write their own heading, so showFrame is not used.
        for (const auto& other : all) {
            if (other.msg_type == message.msg_type) showHello(out, other.body);
        }
    };
    switch (message.msg_type) {
        case HandshakeType::ClientHello: return showHellos(showClientHelloInFull);
        case HandshakeType::ServerHello: return showHellos(showServerHelloInFull);
        case HandshakeType::HelloRequest:
        case HandshakeType::ServerHelloDone: return showFrame();
        // The frame is written before the body is decoded, so it is already out if decoding
        // throws.
        case HandshakeType::Certificate: showFrame(); return show(out, decodeWire<SSLV3Certificate>(message.body));
        case HandshakeType::ServerKeyExchange: showFrame(); return showServerKeyExchange(out, message.body);
        case HandshakeType::CertificateVerify: showFrame(); return showCertificateVerify(out, message);
        case HandshakeType::ClientKeyExchange:
            showFrame();
            return out.bytesChild("EncryptedExchangeKeys", message.body);
        case HandshakeType::Finished:
            showFrame();
            return out.bytesChild("zelsslDissector_Opaque", decodeWire<TLSV10Finished>(message.body).verify_data);
        // Other types, such as NewSessionTicket, print nothing here, not even a heading.
        default: return;
    }
}

}  // namespace

void SSLV3HandshakeTransscriptDissector::decode(zelsslData& in) {
    *this = {};
    // An SSL 2.0-format hello counts towards the limit. Input beyond the limit stays unread in the
    // reader.
    for (size_t count = 0; count < kMaxElements && !in.atEnd(); ++count) {
        if (const auto message = in.tryRead<SSLV3Handshake>()) {
            messages.push_back(*message);
            continue;
        }
        if (count == 0) sslv2Hello = in.tryRead<SSLV2ClientHello>();
        // Taking all remaining bytes also ends the loop. After an SSL 2.0-format hello nothing is
        // taken, and the next round goes on with ordinary messages.
        if (count > 0 || !sslv2Hello) indecipherable = in.readRemaining();
    }
}

void show(Display& out, const SSLV3HandshakeTransscriptDissector& transcript) {
    showTranscript(out, transcript, [&](const auto& message) { showMessage(out, message, transcript.messages); });
}

}  // namespace zel::zelsslProtocolDissector
