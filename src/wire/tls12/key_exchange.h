#pragma once

// The parameter blocks of ServerKeyExchange (RFC 2246, 7.4.3; RFC 4492, 5.4). Which of them a message holds,
// and whether a signature follows, depends on the suite: read them one after the other from a zelsslData.

#include "common/protocol.h"
#include "wire/dissector.h"

namespace zel::zelsslProtocolDissector {

struct ServerRSAParams {
    zelsslDissector_Length2ByteVector rsa_modulus;
    zelsslDissector_Length2ByteVector rsa_exponent;
    ZEL_FIELDS(rsa_modulus, rsa_exponent)
};

/// An unsigned big-endian number; a leading zero byte passes.
using DHParamDissector = zelsslDissector_Length2ByteVector;

struct ServerRSADHParams {
    DHParamDissector dh_p;
    DHParamDissector dh_g;
    DHParamDissector dh_Ys;
    ZEL_FIELDS(dh_p, dh_g, dh_Ys)
};

enum class ECCurveType : uint8_t { NamedCurve = 3 };
using ECPoint = zelsslDissector_Length1ByteVector;

/// Always read as a named curve; the caller tests `curve_type`.
struct ServerECDHParams {
    ECCurveType curve_type = ECCurveType::NamedCurve;
    NamedGroup namedcurve{};
    ECPoint point;
    ZEL_FIELDS(curve_type, namedcurve, point)
};

}  // namespace zel::zelsslProtocolDissector
