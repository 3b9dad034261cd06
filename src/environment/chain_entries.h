#pragma once

#include <vector>

#include "platform/base/bytes.h"

namespace zel {

// A chain travels as certificate entries: each DER behind its length, the owner's certificate first. That is a TLS
// certificate_list without its own length.

/// The width of the length before a certificate list, and before each of its entries.
constexpr size_t kCertificateLengthSize = 3;

void appendChainEntry(Bytes& entries, ByteView der);

/// The DER of each entry. Throws `Error::CoreBadMessage` if one runs past the end.
std::vector<ByteView> splitChainEntries(ByteView entries);

}  // namespace zel
