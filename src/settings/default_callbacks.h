#pragma once

namespace zel {

/// The transport of a socket whose application brings none: `recv` and `send` on its descriptor.
int defREAD(int fd, void* buffer, int length, void* userData);
int defWRITE(int fd, const void* buffer, int length, void* userData);

/// The same, but waiting up to 90 seconds for the descriptor to become ready.
int defREAD_VKN(int fd, void* buffer, int length, void* userData);
int defWRITE_VKN(int fd, const void* buffer, int length, void* userData);

}  // namespace zel
