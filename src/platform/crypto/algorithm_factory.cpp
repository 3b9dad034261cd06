#include "platform/crypto/algorithm_factory.h"

#include <openssl/rand.h>
#include <pthread.h>

#include <array>

#include "platform/base/exception.h"
#include "platform/crypto/accelerator.h"
#include "platform/crypto/libcrypto.h"

namespace zel {
namespace {

void drawRandom(const CryptoLibrary& library, MutableByteView out) {
    require(RAND_bytes_ex(library.context(), out.data(), out.size(), 0), "drawing random bytes");
}

/// Serves one thread's small requests from a larger one, because each call into libcrypto's generator takes a shared
/// lock and makes a system call. Bytes are wiped as they leave. It has no destructor, so exit handlers can still use
/// it.
class RandomReserve {
public:
    static constexpr size_t kMaxRequest = 64;

    void take(const CryptoLibrary& library, MutableByteView out) {
        if (available_ < out.size()) {
            available_ = 0;
            drawRandom(library, bytes_);
            available_ = bytes_.size();
        }
        available_ -= out.size();
        const MutableByteView taken = MutableByteView(bytes_).subspan(available_, out.size());
        std::ranges::copy(taken, out.begin());
        wipe(taken);
    }

private:
    std::array<uint8_t, 1024> bytes_{};
    size_t available_ = 0;
};

RandomReserve& threadReserve() {
    thread_local RandomReserve reserve;
    // A forked child must not hand out its parent's bytes. Only the forking thread lives on in it.
    static const bool forkIsWatched = pthread_atfork(nullptr, nullptr, [] { reserve = {}; }) == 0;
    require(forkIsWatched, "drawing random bytes");
    return reserve;
}

}  // namespace

ZELKRYCompositeAlgorithmFactory::ZELKRYCompositeAlgorithmFactory() : library_(&CryptoLibrary::software()) {}

void ZELKRYCompositeAlgorithmFactory::attachImpl(Provider provider) {
    const CryptoLibrary* library = nullptr;
    if (provider == Provider::Software) library = &CryptoLibrary::software();
    if (provider == Provider::Fips) library = CryptoLibrary::fips();
    if (!library) throw ZELException(PlatformError::NotSupported, "the crypto provider is not installed");
    library_ = library;
}

bool ZELKRYCompositeAlgorithmFactory::isFips() const {
    return library_ != &CryptoLibrary::software();
}

AlgorithmFactory ZELKRYCompositeAlgorithmFactory::unaccelerated() const {
    AlgorithmFactory copy = *this;
    copy.accelerator_.reset();
    return copy;
}

bool ZELKRYCompositeAlgorithmFactory::supports(HashAlgorithm hash) const {
    return library_->supports(hash);
}

bool ZELKRYCompositeAlgorithmFactory::supports(Curve curve) const {
    return library_->supports(curve);
}

void ZELKRYCompositeAlgorithmFactory::randomBytes(MutableByteView out) const {
    if (accelerator_ && accelerator_->randomBytes(out)) return;
    if (out.size() > RandomReserve::kMaxRequest || isFips()) return drawRandom(*library_, out);
    threadReserve().take(*library_, out);
}

Bytes ZELKRYCompositeAlgorithmFactory::randomBytes(size_t count) const {
    Bytes bytes(count);
    randomBytes(bytes);
    return bytes;
}

SecretBytes ZELKRYCompositeAlgorithmFactory::randomSecret(size_t count) const {
    SecretBytes bytes(count);
    randomBytes(bytes);
    return bytes;
}

std::map<std::string, std::string> ZELKRYCompositeAlgorithmFactory::getLastImplHandlerMap() const {
    return library_->providerNames();
}

const AlgorithmFactory& defaultAlgorithmFactory() {
    static const AlgorithmFactory factory;
    return factory;
}

}  // namespace zel
