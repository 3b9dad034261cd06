#pragma once

#include "platform/pkcs11/slot.h"

// For the platform layer only.
namespace zel::pkcs11 {

/// What ties a private key to its certificate, and finds it again once its handle is stale.
struct KeyName {
    Bytes id;
    std::string label;

    static KeyName of(Session& session, CK_OBJECT_HANDLE object);
    bool pairsWith(const KeyName& other) const { return id == other.id && (!id.empty() || label == other.label); }
};

/// The private key `object`, whose type and size are taken from its certificate.
PrivateKeyPtr makeTokenKey(std::shared_ptr<Slot> slot, Session& session, CK_OBJECT_HANDLE object,
                           CertificatePtr certificate, const ZELKRYCompositeAlgorithmFactory& factory);

struct HashMechanisms {
    std::string_view id;
    CK_MECHANISM_TYPE digest;
    CK_RSA_PKCS_MGF_TYPE mask;
    /// Hash and sign in one, in the order of `SignatureKind`.
    CK_MECHANISM_TYPE signing[4];
};

/// No token lists it.
inline constexpr CK_MECHANISM_TYPE kNoMechanism = CK_UNAVAILABLE_INFORMATION;

const HashMechanisms& mechanismsOf(HashAlgorithm hash);

}  // namespace zel::pkcs11
