/*
 * Chooses where cryptographic work is done and hands out random bytes. A factory points to a
 * library that it does not own and may share an accelerator, which is asked for random bytes
 * before the library is. The two are set independently, so changing the provider leaves an
 * attached accelerator in place.
 */
#include "platform/crypto/algorithm_factory.h"

#include "platform/base/exception.h"
#include "platform/crypto/accelerator.h"
#include "platform/crypto/libcrypto.h"
#include "platform/crypto/random_reserve.h"

namespace zel {

ZELKRYCompositeAlgorithmFactory::ZELKRYCompositeAlgorithmFactory() : library_(&CryptoLibrary::software()) {}

void ZELKRYCompositeAlgorithmFactory::attachImpl(Provider provider) {
    // Stays null for NCipher, Rainbow and a FIPS library that is not there, so the throw comes
    // before library_ is touched and the earlier choice holds.
    const CryptoLibrary* library = nullptr;
    if (provider == Provider::Software) library = &CryptoLibrary::software();
    if (provider == Provider::Fips) library = CryptoLibrary::fips();
    if (!library) throw ZELException(PlatformError::NotSupported, "the crypto provider is not installed");
    library_ = library;
}

bool ZELKRYCompositeAlgorithmFactory::isFips() const {
    return library_ != &CryptoLibrary::software();
}

ZELKRYCompositeAlgorithmFactory ZELKRYCompositeAlgorithmFactory::unaccelerated() const {
    ZELKRYCompositeAlgorithmFactory copy = *this;
    // Drops only the copy's share; this factory keeps its accelerator.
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
    // Requests above kMaxRequest and all FIPS ones bypass the thread's reserve, as does a thread
    // for which ofThisThread gives null.
    if (out.size() > RandomReserve::kMaxRequest || isFips()) return drawRandom(*library_, out);
    RandomReserve* const reserve = RandomReserve::ofThisThread();
    if (!reserve) return drawRandom(*library_, out);
    reserve->take(*library_, out);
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

const ZELKRYCompositeAlgorithmFactory& defaultAlgorithmFactory() {
    static const ZELKRYCompositeAlgorithmFactory factory;
    return factory;
}

}  // namespace zel
