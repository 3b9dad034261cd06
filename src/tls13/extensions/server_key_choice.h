#pragma once

namespace zel {

class tls13ProtocolProcessor;

/// Installs the first of the socket's candidate keys that suits the client's signature schemes. A server that has
/// names configured then goes back to its default key, unless the client sent one of them.
void chooseServerKey(tls13ProtocolProcessor& protocol);

}  // namespace zel
