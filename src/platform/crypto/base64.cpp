/*
 * Decodes Base64 text through libcrypto in one update and one final step, and throws unless both
 * succeed.
 */
#include "platform/crypto/base64.h"

#include "platform/crypto/libcrypto.h"

namespace zel {

Bytes decodeBase64(std::string_view text) {
    const Owned<EVP_ENCODE_CTX, EVP_ENCODE_CTX_free> context(require(EVP_ENCODE_CTX_new(), "Base64 decoding"));
    // Decoding shrinks the text, so this is room enough, and the extra byte keeps the buffer
    // non-empty for empty text: "TWFu" gets 5 bytes, later cut to 3.
    Bytes data(text.size() + 1);
    int size = 0;
    int tail = 0;
    EVP_DecodeInit(context.get());
    // libcrypto takes a dash for the end of the input.
    require(text.find('-') == std::string_view::npos &&
                EVP_DecodeUpdate(context.get(), data.data(), &size, asBytes(text).data(),
                                 static_cast<int>(text.size())) >= 0 &&
                EVP_DecodeFinal(context.get(), data.data() + size, &tail) == 1,
            "Base64 decoding");
    data.resize(static_cast<size_t>(size) + static_cast<size_t>(tail));
    return data;
}

}  // namespace zel
