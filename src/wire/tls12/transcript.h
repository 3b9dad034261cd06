#pragma once

#include <optional>

#include "wire/tls12/display.h"

namespace zel::zelsslProtocolDissector {

/// A recorded handshake, taken apart to be read by people:
///
///     display(decodeWire<SSLV3HandshakeTransscriptDissector>(transcript), 1)
///
/// It borrows from the transcript. Decoding never fails and stops after 100 elements; showing throws
/// zelsslDissectorException for a hello, Certificate or Finished that does not decode.
struct SSLV3HandshakeTransscriptDissector {
    std::optional<SSLV2ClientHello> sslv2Hello;  ///< Can only come first.
    std::vector<SSLV3Handshake> messages;
    ByteView indecipherable;  ///< From the first message that is not whole to the end.

    void decode(zelsslData& in);
};

void show(Display& out, const SSLV3HandshakeTransscriptDissector& transcript);

/// Shows the transcript's elements in order, its handshake messages through `showMessage`.
template <class ShowMessage>
void showTranscript(Display& out, const SSLV3HandshakeTransscriptDissector& transcript, ShowMessage showMessage) {
    // Dumps are most of the text, about fifteen characters for each byte: a body is dumped in its frame and again
    // in its fields, and a certificate once more beside its summary.
    constexpr size_t kCharactersPerByte = 15;
    size_t bytes = transcript.indecipherable.size();
    for (const auto& message : transcript.messages) bytes += message.body.size();
    out.reserve(kCharactersPerByte * bytes);
    if (transcript.sslv2Hello) show(out, *transcript.sslv2Hello);
    for (const auto& message : transcript.messages) showMessage(message);
    if (!transcript.indecipherable.empty()) {
        out.write("Indecipherable...\n");
        out.bytes(transcript.indecipherable);
    }
}

}  // namespace zel::zelsslProtocolDissector
