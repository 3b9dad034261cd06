/*
 * Turns a server's ticket into the sealed bytes a client keeps, and back again. The sealed form is
 * the nonce, the ciphertext and the tag, with the key name and the nonce authenticated as
 * additional data.
 */
#include "tls13/handshake/ticket_formats.h"

#include "common/trace.h"
#include "platform/crypto/cipher.h"

namespace zel {
namespace {

Aead ticketCipher(const ZELKRYCompositeAlgorithmFactory& factory, CipherDirection direction, ByteView ticketKey) {
    constexpr size_t kAes256KeySize = 32;
    return {factory, AeadAlgorithm::AesGcm, direction, ticketKey.first(kAes256KeySize)};
}

/// Hands the cipher's additional data, the key name and then the nonce, to `use`. A name is short unless the
/// application chose a long one, so the data go on the stack.
template <class Use>
auto withAdditionalData(ByteView name, ByteView nonce, Use use) {
    // With a 12-byte nonce, a 16-byte name needs 28 bytes and fits here, while a 60-byte name
    // needs 72 and is encoded separately. Either way the view lasts only for the call to `use`.
    std::array<uint8_t, 64> room;
    if (name.size() + nonce.size() > room.size()) return use(ByteView(encodeWire(name, nonce)));
    copyBytes(nonce, copyBytes(name, room.begin()));
    return use(ByteView(room).first(name.size() + nonce.size()));
}

}  // namespace

TicketTime TicketTime::now() {
    // A clock at 12345 ms gives 12 s and 345 ms, which inMilliseconds() joins again.
    const int64_t clock = monotonicMilliseconds();
    return {static_cast<uint32_t>(clock / 1000), static_cast<uint32_t>(clock % 1000)};
}

Bytes TLSV13ServerSideNewSessionTicket::seal(const ZELKRYCompositeAlgorithmFactory& factory,
                                             const TicketKeys& keys) const {
    SecretBytes plaintext;
    appendWire(plaintext, *this);
    // The ticket's own nonce serves as the GCM nonce, so no two tickets sealed under one key may
    // share it.
    Aead cipher = ticketCipher(factory, CipherDirection::Encrypt, keys.keys.front());
    Bytes sealed(ticketNonce.size() + plaintext.size() + cipher.tagSize());
    copyBytes(ticketNonce, sealed.begin());
    withAdditionalData(keys.name, ticketNonce, [&](ByteView additionalData) {
        cipher.seal(ticketNonce, additionalData, plaintext, sealed.data() + ticketNonce.size());
    });
    return sealed;
}

std::optional<TLSV13ServerSideNewSessionTicket> TLSV13ServerSideNewSessionTicket::open(
    const ZELKRYCompositeAlgorithmFactory& factory, const TicketKeys& keys, ByteView sealed) {
    if (sealed.size() < Aead::kNonceSize) return std::nullopt;
    const ByteView nonce = sealed.first(Aead::kNonceSize);
    const ByteView ciphertext = sealed.subspan(Aead::kNonceSize);
    // As long as the ciphertext with its tag, so it has more room than the plaintext needs.
    SecretBytes plaintext(ciphertext.size());
    // The current key comes first and earlier ones follow, so tickets sealed before a key change
    // still open. A wrong key fails authentication and the next is tried.
    for (const SecretBytes& key : keys.keys) {
        if (&key != &keys.keys.front()) ZEL_TRACE_INFO("previoussessionticketKey");
        Aead cipher = ticketCipher(factory, CipherDirection::Decrypt, key);
        const bool opened = withAdditionalData(keys.name, nonce, [&](ByteView additionalData) {
            return cipher.open(nonce, additionalData, ciphertext, plaintext.data());
        });
        if (opened) {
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
