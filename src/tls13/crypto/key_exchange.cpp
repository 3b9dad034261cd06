/*
 * Makes an ephemeral key pair for a named group and agrees on a shared secret with the peer's
 * value. The pair must be generated first, since both the public value and the agreement come from
 * it. Platform errors are caught here: a bad peer value becomes a false return, and the others are
 * thrown again as TLS errors.
 */
#include "tls13/crypto/key_exchange.h"

#include "common/exception.h"
#include "common/trace.h"
#include "wire/tls13/names.h"

namespace zel {
namespace {

struct GroupCurve {
    NamedGroup group;
    Curve curve;
};

constexpr GroupCurve kGroups[] = {
    {NamedGroup::Secp256r1, Curve::Secp256r1}, {NamedGroup::Secp384r1, Curve::Secp384r1},
    {NamedGroup::Secp521r1, Curve::Secp521r1}, {NamedGroup::X25519, Curve::X25519},
    {NamedGroup::X448, Curve::X448},
};

}  // namespace

tls13CryptoEphemeralKeyExchange::tls13CryptoEphemeralKeyExchange(const ZELKRYCompositeAlgorithmFactory& factory)
    : factory_(factory) {
    ZEL_TRACE_FUNCTION("tls13CryptoEphemeralKeyExchange::tls13CryptoEphemeralKeyExchange");
}

void tls13CryptoEphemeralKeyExchange::generateKeyPair(NamedGroup group) {
    ZEL_TRACE_FUNCTION("tls13CryptoEphemeralKeyExchange::generateKeyPair");
    const auto* entry = std::ranges::find(kGroups, group, &GroupCurve::group);
    // An unknown group is refused before anything changes, so an earlier key pair and secret
    // remain.
    if (entry == std::end(kGroups)) throw ZELSSLException(Error::Internal, "");
    group_ = group;
    // The old pair and secret go before the new pair is made. If generation fails, `group_` names
    // the new group but there is no pair, so `getParameters` gives an empty view and
    // `makeSharedSecret` throws.
    keyPair_.reset();
    sharedSecret_ = SecretBytes();
    try {
        keyPair_ = EphemeralKey::generate(factory_, entry->curve);
    } catch (const ZELException& exception) {
        const bool unavailable =
            exception.is(PlatformError::AlgorithmUnavailable) || exception.is(PlatformError::NotSupported);
        throw ZELSSLException(unavailable ? Error::CoreUnsupported : Error::Internal,
                              std::string(zelsslTLS13::groupName(group)));
    }
}

bool tls13CryptoEphemeralKeyExchange::makeSharedSecret(ByteView peerValue) {
    ZEL_TRACE_FUNCTION("tls13CryptoEphemeralKeyExchange::makeSharedSecret");
    if (!keyPair_) throw ZELSSLException(Error::CoreUnsupported, "");
    try {
        sharedSecret_ = keyPair_->agree(peerValue);
        return true;
    } catch (const ZELException& exception) {
        cms_traceException(exception);
        if (exception.is(PlatformError::BadPeerValue)) return false;
        throw ZELSSLException(Error::Internal, "");
    }
}

ByteView tls13CryptoEphemeralKeyExchange::getParameters() const {
    ZEL_TRACE_FUNCTION("tls13CryptoEphemeralKeyExchange::getParameters");
    return keyPair_ ? keyPair_->publicValue() : ByteView();
}

NamedGroup tls13CryptoEphemeralKeyExchange::getNamedGroup() const {
    ZEL_TRACE_FUNCTION("tls13CryptoEphemeralKeyExchange::getNamedGroup");
    return group_;
}

}  // namespace zel
