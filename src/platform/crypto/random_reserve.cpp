#include "platform/crypto/random_reserve.h"

#include <openssl/rand.h>
#include <pthread.h>

#include <algorithm>

#include "platform/base/exception.h"
#include "platform/crypto/crypto_library.h"
#include "platform/crypto/libcrypto.h"

namespace zel {
namespace {

/// Has no destructor, so that exit handlers that run after the reserve is gone still find it.
constinit thread_local bool reserveGone = false;

/// Ends with its thread: the unused bytes are future randomness, and nothing of them may outlive it.
struct ThreadReserve : RandomReserve {
    ~ThreadReserve() { reserveGone = true; }
};

}  // namespace

void drawRandom(const CryptoLibrary& library, MutableByteView out) {
    require(RAND_bytes_ex(library.context(), out.data(), out.size(), 0), "drawing random bytes");
}

void RandomReserve::take(const CryptoLibrary& library, MutableByteView out) {
    if (available_ < out.size()) {
        available_ = 0;
        drawRandom(library, bytes_);
        available_ = bytes_.size();
    }
    available_ -= out.size();
    const MutableByteView taken = MutableByteView(bytes_).subspan(available_, out.size());
    copyBytes(taken, out.begin());
    wipe(taken);
}

void RandomReserve::clear() noexcept {
    wipe(MutableByteView(bytes_).first(available_));
    available_ = 0;
}

RandomReserve* RandomReserve::ofThisThread() {
    if (reserveGone) return nullptr;
    thread_local ThreadReserve reserve;
    // A forked child must not hand out its parent's bytes. Only the forking thread lives on in it.
    static const bool forkIsWatched = pthread_atfork(nullptr, nullptr, [] {
                                          if (RandomReserve* const own = ofThisThread()) own->clear();
                                      }) == 0;
    require(forkIsWatched, "drawing random bytes");
    return &reserve;
}

}  // namespace zel
