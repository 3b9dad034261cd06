/*
 * Negotiates the elliptic curve groups and point formats for both sides of a handshake. The client
 * offers lists that depend on the Suite B modes and safe curve support; the server filters the
 * client's groups down to those it can use and stores them in keyExchangeParams. Both extensions
 * share the handshake's eccInUse flag: while it is false they do nothing, and either clears it
 * when the peer leaves no usable choice. Later steps then see elliptic curves as ruled out.
 */
#include "tls12/extensions/extension_support.h"
#include "tls12/key_exchange/named_groups.h"

namespace zel::TLSExtnMethod {
namespace {

using enum NamedGroup;

/// The groups of the Suite B modes that are on.
SSLV3Extension_ECURVES suiteBGroups(const ZELSSLEnvHandle& environment) {
    SSLV3Extension_ECURVES groups;
    if (environment.d_suiteB128Mode) groups.curves = {Secp256r1, Secp384r1};
    if (environment.d_suiteB192Mode) groups.curves.push_back(Secp384r1);
    return groups;
}

/// Outside the Suite B modes the list is the same in every hello, with or without the safe curves.
const Bytes& usualGroups(bool safeCurves) {
    // Both lists are encoded once, on first use, and handed out by reference, so callers must not
    // expect them to follow later changes of settings.
    static const Bytes kWithSafeCurves =
        encodeWire(SSLV3Extension_ECURVES{{X25519, Secp256r1, Secp384r1, Secp521r1, X448}});
    static const Bytes kWithout = encodeWire(SSLV3Extension_ECURVES{{Secp256r1, Secp384r1, Secp521r1}});
    return safeCurves ? kWithSafeCurves : kWithout;
}

bool isUsable(const SSLHandle& handle, NamedGroup group) {
    const ZELSSLEnvHandle& environment = handle.environment();
    const bool suiteB = environment.d_suiteB128Mode || environment.d_suiteB192Mode;
    switch (group) {
        // Outside Suite B this group is usable; within it, only the 128-bit mode admits it, so it
        // drops out if the 192-bit mode is on alone.
        case Secp256r1: return !suiteB || environment.d_suiteB128Mode;
        case Secp384r1: return true;
        case Secp521r1: return !suiteB;
        case X25519:
        case X448:
            // X25519 and X448 need three things at once: no Suite B mode, FIPS processing not
            // switched on, and safe curve support for this handle.
            return !suiteB && environment.d_yrbFipsModeProcessing != ZEL_YRB_FIPS_MODE_PROCESSING_ON &&
                   mayUseSafeCurves(handle);
        default: return false;
    }
}

NamedGroups usableAmong(const SSLHandle& handle, ByteView list) {
    NamedGroups usable;
    // Keeps the peer's order and drops repeats: 00 1D 00 17 00 1D gives X25519, then Secp256r1, if
    // both are usable. A single byte left at the end is not read.
    for (zelsslData in(list); in.getRemainingLength() >= sizeof(NamedGroup);) {
        const auto group = in.read<NamedGroup>();
        if (isUsable(handle, group) && !usable.contains(group)) usable.push_back(group);
    }
    if (usable.empty()) ZEL_TRACE_ERROR("no match found.");
    return usable;
}

NamedGroups keepAllowed(const NamedGroups& groups, const ZELSSLEnvHandle& environment) {
    const NamedGroups allowed = environment.d_supportedGroupsAllowedList.getTLSV12NamedGroupListValues();
    NamedGroups kept;
    for (const NamedGroup group : groups) {
        // The order of the input groups is kept; the allowed list only filters and does not rank.
        if (allowed.contains(group)) kept.push_back(group);
    }
    return kept;
}

bool offerCurves(SSLHandle& handle, Bytes& out) {
    if (!handle.handshake->eccInUse) return false;
    const ZELSSLEnvHandle& environment = handle.environment();
    if (environment.d_suiteB128Mode || environment.d_suiteB192Mode) return sendWire(out, suiteBGroups(environment));
    return sendWire(out, usualGroups(TLSv12SafeCurvesSupported(handle)));
}

bool noteCurves(SSLHandle& handle, ByteView data, Bytes&) {
    HandshakeState& handshake = *handle.handshake;
    if (!handshake.eccInUse) return false;
    const ByteView list = readList(handle, data, 2, "EC_NC Length Not valid", "EC_NC List Length Not valid");
    if (list.empty()) {
        refuse(handle, Alert::HandshakeFailure, "zero length EC_NC is illegal as we are in RI protected mode");
    }

    NamedGroups& groups = handshake.keyExchangeParams;
    // Groups that are already present are kept, and the peer's list is searched only if there are
    // none.
    if (groups.empty()) groups = usableAmong(handle, list);
    // After a fallback from TLS 1.3 the groups must also be on the configured list, which applies
    // to groups kept from before as well.
    if (handshake.tls13Fallback) groups = keepAllowed(groups, handle.environment());
    if (groups.empty()) {
        ZEL_TRACE_ERROR(handshake.tls13Fallback ? "no match with TLSv1.3 supported groups found." : "list empty");
        handshake.eccInUse = false;
    }
    // The server sends no extension of its own in return, whatever came of the list.
    return false;
}

/// The same in every hello.
const Bytes& uncompressedOnly() {
    static const Bytes kEncoded = encodeWire(SSLV3Extension_EPOINTS{{SSLV3Extension_EPOINTS::kUncompressed}});
    return kEncoded;
}

bool offerFormats(SSLHandle& handle, Bytes& out) {
    return handle.handshake->eccInUse && sendWire(out, uncompressedOnly());
}

/// A peer that cannot read uncompressed points rules elliptic curves out.
void noteFormats(SSLHandle& handle, ByteView data) {
    if (!handle.handshake->eccInUse) return;
    constexpr const char* kBadList = "EC_PF List Length Not valid";
    // The second text is for a bad outer length and the third for a bad list; a server uses the
    // same text for both.
    const ByteView formats = readList(handle, data, 1, handle.isServer ? kBadList : "EC_PF Length Not valid", kBadList);
    if (formats.empty()) refuse(handle, Alert::HandshakeFailure, "zero length EC_PF is illegal");
    if (std::ranges::count(formats, SSLV3Extension_EPOINTS::kUncompressed) != 0) return;
    if (handle.isServer) ZEL_TRACE_ERROR("no match found.");
    handle.handshake->eccInUse = false;
}

bool answerFormats(SSLHandle& handle, ByteView data, Bytes& out) {
    // Must run first, for it may clear eccInUse, and offerFormats then adds no answer.
    noteFormats(handle, data);
    return offerFormats(handle, out);
}

}  // namespace

// The missing reply function means that checkReplies passes over a server's group list without
// reading it.
const OBJECT EC_NC{ExtensionType::SupportedGroups, Protocol::Tls10, offerCurves, nullptr, noteCurves};
const OBJECT EC_PF{ExtensionType::EcPointFormats, Protocol::Tls10, offerFormats, noteFormats, answerFormats};

}  // namespace zel::TLSExtnMethod
