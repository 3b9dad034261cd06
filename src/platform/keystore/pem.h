#pragma once

#include <string>
#include <vector>

#include "platform/base/bytes.h"

namespace zel {

struct PemBlock {
    std::string label;  ///< Such as "CERTIFICATE".
    SecretBytes der;
};

/// All blocks of a PEM text (RFC 7468), up to the first that is damaged.
std::vector<PemBlock> decodePem(ByteView text);

/// The first private key of a PEM text, in whatever form, as PKCS #8. Throws when there is none or it is encrypted.
SecretBytes decodePemPrivateKey(ByteView text);

}  // namespace zel
