#pragma once

#include "connection/transport.h"

namespace zel {

/// Call the socket's read or write callback until all of `bytes` from `position` on has moved, waiting as the style
/// and the socket's settings say. `position` counts every byte that did move, whatever the result.
Result readThroughCallback(ZELSSLSocHandle& socket, MutableByteView bytes, size_t& position, TransportStyle style);
Result writeThroughCallback(ZELSSLSocHandle& socket, ByteView bytes, size_t& position, TransportStyle style);

}  // namespace zel
