#pragma once

// The names under which the trace shows the code points of SSL 2.0 to TLS 1.2. A code without one is "unknown".

#include "wire/code_name.h"
#include "wire/tls12/record.h"

namespace zel::zelsslProtocolDissector {

std::string_view contentTypeName(ContentType type);
std::string_view versionName(ProtocolVersion version);
/// "AlertLevel::fatal"
std::string_view alertLevelName(AlertLevel level);
/// "AlertDescription::close_notify"
std::string_view alertDescriptionName(Alert description);
std::string_view heartbeatTypeName(SSLV3HeartBeat::Type type);
std::string_view handshakeTypeName(HandshakeType type);
std::string_view extensionName(ExtensionType type);

/// "tls_rsa_with_aes_128_cbc_sha"
std::string_view zelsslCipherSuiteTypeString(uint32_t suite);
/// The three-byte codes of an SSL 2.0-format hello.
std::string_view cipherSpecName(uint32_t cipherSpec);
std::string_view zelsslNamedCurveTypeString(NamedGroup curve);
std::string_view pointFormatName(uint8_t format);

/// "sha256"
std::string_view hashName(uint8_t hash);
/// "rsa"
std::string_view signatureName(uint8_t signature);

}  // namespace zel::zelsslProtocolDissector
