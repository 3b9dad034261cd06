/*
 * Writes and reads the label that names the pre-shared key, and joins that key with the agreed
 * secret into one premaster secret.
 */
#include "tls12/key_exchange/pre_shared_key.h"

#include "common/trace.h"
#include "connection/ssl_handle.h"
#include "environment/context.h"
#include "wire/dissector.h"

namespace zel {
namespace {

using Field = zelsslDissector_Vector<2, ByteView>;

constexpr size_t kShortKeySize = 7;

}  // namespace

void writePskLabel(const SSLHandle& handle, Bytes& body) {
    appendWire(body, Field(asBytes(handle.environment().d_preSharedKeyLabel)));
}

void readPskLabel(const SSLHandle& handle, zelsslData& in) {
    const std::string_view received = asText(in.read<Field>());
    const std::string& label = handle.environment().d_preSharedKeyLabel;
    // An empty label of our own accepts whatever the peer sent.
    if (label.empty() || label == received) return;
    ZEL_TRACE_ERROR("  label did not match");
    ZEL_TRACE_INFO("PSK missmatch: ", label, " != ", received, '\n');
}

Result addPreSharedKey(const SSLHandle& handle, SecretBytes& secret) {
    const ByteView key = handle.context.preSharedKey();
    const KeyExchange kind = handle.handshake->agreed.pendingCipherSpec.keyExchange;
    if (key.size() <= kShortKeySize && kind != KeyExchange::EcdhePsk) ZEL_TRACE_INFO("short PSK: ", key.size());
    if (key.empty()) return Error::OtherFatalAlert;

    // Plain PSK has no agreed secret, so zeros of the key's length stand in. A 4-byte key gives 00
    // 04, four zeros, 00 04 and the key: 12 bytes.
    if (kind == KeyExchange::Psk) secret.assign(key.size(), 0);
    SecretBytes premaster;
    appendWire(premaster, Field(secret), Field(key));
    secret = std::move(premaster);
    return {};
}

}  // namespace zel
