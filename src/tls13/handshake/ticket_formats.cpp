#include "tls13/handshake/ticket_formats.h"

#include "common/trace.h"
#include "platform/crypto/cipher.h"

namespace zel {
namespace {

Aead ticketCipher(const ZELKRYCompositeAlgorithmFactory& factory, CipherDirection direction, ByteView ticketKey) {
    constexpr size_t kAes256KeySize = 32;
    return {factory, AeadAlgorithm::AesGcm, direction, ticketKey.first(kAes256KeySize)};
}

}  // namespace

TicketTime TicketTime::now() {
    const int64_t clock = monotonicMilliseconds();
    return {static_cast<uint32_t>(clock / 1000), static_cast<uint32_t>(clock % 1000)};
}

Bytes TLSV13ServerSideNewSessionTicket::seal(const ZELKRYCompositeAlgorithmFactory& factory,
                                             const TicketKeys& keys) const {
    SecretBytes plaintext;
    appendWire(plaintext, *this);
    Aead cipher = ticketCipher(factory, CipherDirection::Encrypt, keys.keys.front());
    Bytes sealed = toBytes(ticketNonce);
    sealed.resize(ticketNonce.size() + plaintext.size() + cipher.tagSize());
    cipher.seal(ticketNonce, encodeWire(keys.name, ticketNonce), plaintext, sealed.data() + ticketNonce.size());
    return sealed;
}

std::optional<TLSV13ServerSideNewSessionTicket> TLSV13ServerSideNewSessionTicket::open(
    const ZELKRYCompositeAlgorithmFactory& factory, const TicketKeys& keys, ByteView sealed) {
    if (sealed.size() < Aead::kNonceSize) return std::nullopt;
    const ByteView nonce = sealed.first(Aead::kNonceSize);
    const ByteView ciphertext = sealed.subspan(Aead::kNonceSize);
    SecretBytes plaintext(ciphertext.size());
    for (const SecretBytes& key : keys.keys) {
        if (&key != &keys.keys.front()) ZEL_TRACE_INFO("previoussessionticketKey");
        Aead cipher = ticketCipher(factory, CipherDirection::Decrypt, key);
        if (cipher.open(nonce, encodeWire(keys.name, nonce), ciphertext, plaintext.data())) {
            return decodeWire<TLSV13ServerSideNewSessionTicket>(plaintext);
        }
    }
    return std::nullopt;
}

// The state holds secrets, so only its length shows.
std::string TLSV13ServerSideNewSessionTicket::describe() const {
    return concat("serverTicket\n", " issued: ", issued.seconds, " s ", issued.milliseconds, " ms\n",
                  " sessionState: ", sessionState.size(), " bytes\n", " ticketNonce: ", toHex(ticketNonce), '\n');
}

}  // namespace zel
