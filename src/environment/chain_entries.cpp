/*
 * Writes and reads lists of certificates in which each DER follows its three-byte length.
 */
#include "environment/chain_entries.h"

#include "common/exception.h"

namespace zel {
namespace {

// Moves `rest` past the bytes that it returns. The check must come first, since `first` and
// `subspan` require a count within the view.
ByteView take(ByteView& rest, size_t count) {
    if (count > rest.size()) throw ZELSSLException(Error::CoreBadMessage, "data underflow");
    const ByteView taken = rest.first(count);
    rest = rest.subspan(count);
    return taken;
}

}  // namespace

void appendChainEntry(Bytes& entries, ByteView der) {
    appendWithLength(entries, der, kCertificateLengthSize);
}

// The views point into the memory behind `entries`, which must outlive them.
std::vector<ByteView> splitChainEntries(ByteView entries) {
    std::vector<ByteView> encodings;
    while (!entries.empty()) {
        const size_t length = readBigEndian(take(entries, kCertificateLengthSize));
        encodings.push_back(take(entries, length));
    }
    return encodings;
}

}  // namespace zel
