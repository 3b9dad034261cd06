#pragma once

// The names under which the trace shows the code points of TLS 1.3. A code without one is "unknown".

#include <string>
#include <string_view>

#include "wire/tls13/messages.h"

namespace zel::zelsslTLS13 {

std::string_view versionName(ProtocolVersion version);
std::string_view handshakeTypeName(HandshakeType type);
std::string_view extensionName(ExtensionType type);
/// "tls_aes_128_gcm_sha256"; the suites of earlier versions keep their names.
std::string_view cipherSuiteName(uint16_t suite);
/// The names of the suites, with commas between them.
std::string cipherSuiteNames(const TLSV13CipherSuites& suites);
std::string_view groupName(NamedGroup group);
std::string_view signatureSchemeName(Signature_Scheme scheme);
std::string_view keyUpdateRequestName(KeyUpdateRequest request);

}  // namespace zel::zelsslTLS13
