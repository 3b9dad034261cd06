/*
 * Says which extensions a ServerHello and a HelloRetryRequest carry, in what order they are sent
 * and in which pass they are judged. Each `decode` makes two walks: the first settles what the
 * rest depends on, and the second judges that rest. Extensions without a rule are looked at only
 * in the second, so a ServerHello for an earlier version is handed back before anything in it is
 * refused as unknown.
 */
#include "tls13/extensions/extension_blocks.h"
#include "tls13/extensions/processors.h"

namespace zel {
namespace {

using namespace zelsslTLS13;

using enum tls13HandshakeExtnProcessor::Pass;

// The version comes first: the rest may be meant for TLS 1.2.
constexpr tls13HandshakeExtnProcessor::Rule kServerHello[] = {
    {tls13ServerHelloSupportedVersions, "More than one supported version extn in extn block"},
    {tls13ServerHelloKeyShare, "More than one key share extn in extn block", Second},
    {tls13ServerHelloPreSharedKey, "More than preSharedKey extn in extn block", Second},
};

// This table must have as many rows as `kServerHello`, since `decode` picks one of the two with
// `?:`, which needs arrays of the same type to make a span.
constexpr tls13HandshakeExtnProcessor::Rule kServerHelloAfterRetry[] = {
    {tls13ServerHelloSupportedVersions, "More than one supported versions extn in extn block"},
    kServerHello[1],
    kServerHello[2],
};

// Within a pass the order on the wire counts, not that of the rows.
constexpr tls13HandshakeExtnProcessor::Rule kHelloRetryRequest[] = {
    {tls13Cookie, "More than one cookie extn in extn block"},
    {tls13HelloRetryPQCKeyShare, "More than one pqcKeyShare extn in extn block"},
    {tls13ServerHelloSupportedVersions, "More than one supported versions extn in extn block", Second},
    {tls13HelloRetryRequestKeyShare, "More than one key share extn in extn block", Second},
};

void refuseUnknown(tls13ProtocolProcessor& protocol, const TLSV13SingleExtension& extension) {
    traceUnknownExtension(protocol, extension);
    protocol.fail(Alert::UnsupportedExtension, Error::CoreBadMessage);
}

}  // namespace

// The state must be complete by now: `selectedIdentity` and `serverKeyShare` are sent as they
// stand.
void tls13ServerHelloExtns::encode(tls13ProtocolProcessor& protocol, TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13ServerHelloExtns::encode");
    encodeExtensions(protocol, list,
                     {&tls13ServerHelloSupportedVersions, &tls13ServerHelloPreSharedKey, &tls13ServerHelloKeyShare});
}

VersionChoice tls13ServerHelloExtns::decode(tls13ProtocolProcessor& protocol, const TLSV13ExtensionList& list) {
    const bool retried = protocol.state().helloRetryRequested;
    ZEL_TRACE_FUNCTION(retried ? "tls13ServerHelloRetryExtns::decode" : "tls13ServerHelloExtns::decode");
    tls13HandshakeExtnProcessor walk(protocol, list, retried ? kServerHelloAfterRetry : kServerHello);
    walk.decode(First);
    // After a retry TLS 1.3 is already settled, so a missing version is left to `checkMissing`
    // instead of leading to `Earlier`.
    if (!retried && !walk.present(ExtensionType::SupportedVersions)) return VersionChoice::Earlier;
    walk.checkMissing(First);
    walk.decode(Second, {.unknown = retried ? traceUnknownExtension : refuseUnknown});
    walk.checkMissing(Second);
    return VersionChoice::Tls13;
}

void tls13HelloRetryRequestExtns::encode(tls13ProtocolProcessor& protocol, TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13HelloRetryRequestExtns::encode");
    // The cookie goes ahead of the post-quantum share because the client handles both in one pass,
    // in list order, and decapsulates only if it already knows of the mode.
    encodeExtensions(protocol, list,
                     {&tls13ServerHelloSupportedVersions, &tls13HelloRetryRequestKeyShare, &tls13Cookie,
                      &tls13HelloRetryPQCKeyShare});
}

void tls13HelloRetryRequestExtns::decode(tls13ProtocolProcessor& protocol, const TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13HelloRetryRequestExtns::decode");
    tls13HandshakeExtnProcessor walk(protocol, list, kHelloRetryRequest);
    walk.decode(First);
    // Without a ciphertext, a cookie has the mark only by chance.
    protocol.handle().settings().d_pqcDemoNegotiated &= walk.present(ExtensionType::PostQuantumKeyShare);
    // The mode has to be settled before this pass, in which `checkRetryRequest` allows a request
    // for the group already offered only in the post-quantum mode.
    walk.decode(Second, {.unknown = refuseUnknown});
    walk.checkMissing(Second);
}

}  // namespace zel
