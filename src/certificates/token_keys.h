#pragma once

namespace zel {

struct SSLHandle;

/// Client: if the socket has a login prompt, makes the keys on all the environment's tokens the keys of its certificate
/// choice and adds them to its candidate labels, prompting for tokens and passwords on the way. A token that fails is
/// passed over.
void collectTokenKeys(SSLHandle& connection);

}  // namespace zel
