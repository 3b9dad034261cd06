// The enumerated attributes that change one setting, or a few that belong together.

#include "api/attributes/int_accessors.h"
#include "platform/asn1/der.h"

namespace zel::attributes {
namespace {

/// A switch with named values.
template <auto Field, int On, int Off>
constexpr IntAccessors onOff{
    [](const Target& target) -> Reading<int> { return target[Field] ? On : Off; },
    [](const Target& target, int value) -> int {
        // A value other than the two named ones is refused before the field is touched, so a
        // failed call leaves the old setting in place. After that check, comparing with On is
        // enough: On stores true and Off stores false. setPkcs11AcceleratorMode relies on a
        // refusal having no side effect.
        return isOneOf<On, Off>(value) ? setField<Field>(target, value == On) : ZEL_ATTRIBUTE_INVALID_ENUMERATION;
    },
};

// Presents a stored flag under an attribute with the opposite meaning. The setter negates on the
// way in and the getter on the way out. A value of 1 stores false and reads back as 1, and 0
// stores true and reads back as 0. Any nonzero value counts as 1, so 5 also reads back as 1. The
// field has no second copy: an attribute that shows the same field directly changes along with
// this one.
template <auto Field>
constexpr IntAccessors invertedFlag{
    [](const Target& target) -> Reading<int> { return !target[Field]; },
    [](const Target& target, int value) { return setField<Field>(target, !value); },
};

/// A switch that takes another along with it.
template <auto Field, auto Follower>
constexpr IntAccessors leadingFlag{
    getField<Field>,
    [](const Target& target, int value) {
        // The follower moves in both directions, so 0 clears it as well. It also has a row of its
        // own in kRows, which makes the order of calls matter. Clearing
        // ZEL_SSL_EXTN_NEWSESSIONTICKET_ENABLE and then setting ZEL_SSL_EXTN_SESSIONTICKET_ENABLE
        // to 1 leaves both on, while the reverse order leaves only the leading one on.
        target[Follower] = value != ZEL_FALSE;
        // The value is handed on as it came, and the status of this store is the result of the
        // whole call. Only the follower is reduced to true or false here.
        return setField<Field>(target, value);
    },
};

// The protocol rows, named and plain, all end up here, so the side effects of switching a version
// on are kept in one place. The callers have already turned their value into a bool, which is why
// there is nothing left to refuse and the result is ZEL_OK in every case.
int enableProtocol(const Target& target, Protocol version, bool on) {
    // Taken by reference, so that keepOnly and set below change the mask in the settings
    // themselves. A copy would lose both changes.
    ProtocolMask& mask = target.settings.d_protocolMask;
    const VersionTraits& traits = traitsOf(version);
    // Datagram and stream versions do not mix once a datagram version is switched on: everything
    // but the two DTLS versions is dropped from the mask first. With TLS 1.2 and DTLS 1.0 enabled,
    // switching DTLS 1.2 on first leaves DTLS 1.0 and then adds DTLS 1.2. Switching a datagram
    // version off skips this step and leaves the other versions alone.
    if (on && traits.datagram) mask.keepOnly(ProtocolMask::of(Protocol::Dtls10, Protocol::Dtls12));
    // Three things must hold before the SSLv2 hello is given up: the version is being switched on,
    // the target is an environment and not a socket, and the version is a datagram one or at least
    // TLS 1.2. Switching TLS 1.1 on therefore leaves the hello setting as it was, and switching
    // TLS 1.2 on clears it.
    if (on && !target.socket && (traits.datagram || traits.atLeast(Protocol::Tls12))) {
        // This goes one way only. Switching the version off again does not bring the old hello
        // setting back. An application that wants the hello together with such a version has to
        // set ZEL_SSLV2HELLO_ENABLE after the version, because the version call would clear it.
        target.settings.d_sslv2HelloEnable = false;
    }
    // This is the only step that runs for off as well as on. For a version that is switched off it
    // is the whole effect of the call, and just that one bit changes.
    mask.set(version, on);
    return ZEL_OK;
}

// The plain form of a version switch. Any nonzero value means on, and reading gives the plain
// result of the mask test. The version is a template argument because the two lambdas capture
// nothing and have no other way to know which bit they serve. ZEL_PROTOCOL_TLSV10 uses this form
// on the same bit that ZEL_PROTOCOL_TLSV1 reaches through namedProtocol, so a change through one
// shows in the other.
template <Protocol Version>
constexpr IntAccessors protocol{
    [](const Target& target) -> Reading<int> { return target.settings.d_protocolMask.has(Version); },
    [](const Target& target, int value) { return enableProtocol(target, Version, value != ZEL_FALSE); },
};

/// The older versions have named values of their own, and take the plain ones too.
template <Protocol Version, int On, int Off>
constexpr IntAccessors namedProtocol{
    [](const Target& target) -> Reading<int> { return target.settings.d_protocolMask.has(Version) ? On : Off; },
    [](const Target& target, int value) -> int {
        // Unlike the plain form, this one accepts four values and no others, and refuses the rest
        // before the mask is touched. Without the check, an unknown number would pass as off on
        // the next line.
        if (!isOneOf<On, Off, ZEL_TRUE, ZEL_FALSE>(value)) return ZEL_ATTRIBUTE_INVALID_ENUMERATION;
        // On and ZEL_TRUE switch the version on. What is left after the check above is Off or
        // ZEL_FALSE, and both switch it off. The getter knows just the named pair, so a version
        // set with ZEL_TRUE reads back as On.
        return enableProtocol(target, Version, isOneOf<On, ZEL_TRUE>(value));
    },
};

/// How the peer of one role is authenticated. Passing it through would leave a supplementing callback nothing to
/// supplement.
template <auto Field, bool OnServer, int Full, int PassThrough>
constexpr IntAccessors authenticationType{
    getField<Field>,
    [](const Target& target, int value) -> int {
        // The callback is looked at as it stands during this call. The check below thus depends on
        // the order of calls: it can only see a callback that was registered before the
        // authentication type is set.
        const zel_cert_validation_callback& callback = target.env.d_certValidationCallback;
        // All four conditions are needed for a conflict. The role test matters because each
        // attribute speaks about the peer of one role: ZEL_CLIENT_AUTH_PASSTHRU is checked on a
        // server, where OnServer is true and isServer() agrees, while on a client the same value
        // goes straight on to the store. A callback in another mode than
        // ZEL_VALIDATION_SUPPLEMENT, or none at all, does not stand in the way either.
        if (value == PassThrough && target.settings.isServer() == OnServer && callback.validate &&
            callback.mode == ZEL_VALIDATION_SUPPLEMENT) {
            // Returns ahead of the store, so the authentication type that was in force stays in
            // force.
            return ZEL_CONFLICTING_VALIDATION_SETTING;
        }
        // With the conflict ruled out, this is an ordinary two-valued choice, and its status is
        // passed on unchanged.
        return choice<Field, Full, PassThrough>.set(target, value);
    },
};

// Besides the setting, this keeps a second field that tells whether the setting is still the
// default or was chosen by the application. An explicit choice of off is then distinguishable from
// never having been asked. setPkcs11Driver in text_settings.cpp writes the same pairs of fields,
// so a change to their meaning has to be made in both places.
template <auto Field, auto IsDefault, int On, int Off>
constexpr IntAccessors accelerator{
    getField<Field>,
    [](const Target& target, int value) {
        // The status is held back instead of returned at once, because the marker below depends on
        // it.
        const int status = choice<Field, On, Off>.set(target, value);
        // Only an accepted value counts as a choice; a refused one leaves both fields as they
        // were. The marker is cleared for On and Off alike, even when the value equals the one
        // already stored.
        if (status == ZEL_OK) target[IsDefault] = false;
        return status;
    },
};

// One attribute serves four independent switches. The value names both the switch and its new
// state, so an application calls this once for each switch it wants to change, and the other three
// keep their state. The row in kRows has a setter and no getter, as a single int could not report
// four switches.
int setPkcs11AcceleratorMode(const Target& target, int value) {
    // Each entry brings its own pair of values, and the first entry that accepts a value gets it.
    // The eight values therefore have to differ from each other: if two entries shared one, the
    // later entry would not be reached with it.
    constexpr IntAccessors kJobs[] = {
        onOff<&ZELSSLEnvHandle::d_pkcs11SymmetricCipher, ZEL_PKCS11_SYMMETRIC_CIPHER_ON,
              ZEL_PKCS11_SYMMETRIC_CIPHER_OFF>,
        onOff<&ZELSSLEnvHandle::d_pkcs11Digest, ZEL_PKCS11_DIGEST_ON, ZEL_PKCS11_DIGEST_OFF>,
        onOff<&ZELSSLEnvHandle::d_pkcs11RandomData, ZEL_PKCS11_RANDOMDATAGEN_ON, ZEL_PKCS11_RANDOMDATAGEN_OFF>,
        onOff<&ZELSSLEnvHandle::d_pkcs11PublicKeyGeneration, ZEL_PKCS11_PUBLICKEYGEN_ON, ZEL_PKCS11_PUBLICKEYGEN_OFF>,
    };
    // Offers the value to one switch after the other. For ZEL_PKCS11_DIGEST_OFF the cipher entry
    // refuses, the digest entry stores false and the loop ends there, without trying random data
    // or key generation.
    for (const IntAccessors& job : kJobs) {
        // Trying is harmless because onOff checks the value before it writes. An entry put in this
        // table must keep to that, or a value meant for another switch would leave traces here.
        if (job.set(target, value) == ZEL_OK) return ZEL_OK;
    }
    // Reached when all four entries have refused, and so with none of the fields changed.
    return ZEL_ATTRIBUTE_INVALID_ENUMERATION;
}

/// Switching it off again leaves the callbacks in place.
int setWaitingIoCallbacks(const Target& target, int value) {
    // Only the exact value ZEL_TRUE installs the callbacks. Anything else passes by to strictFlag
    // below, which decides about the value and the flag.
    if (value == ZEL_TRUE) {
        // Both callbacks are replaced whatever they were before. An application with callbacks of
        // its own for these settings has to install them after this call to keep them in use.
        target.settings.d_ioRead = defREAD_VKN;
        target.settings.d_ioWrite = defWRITE_VKN;
    }
    // The flag is written for both on and off, and its status is the result. The callbacks are in
    // place before the flag says that they are in use.
    return strictFlag<&ZELSSLConnSettings::d_useVknDefaultIoCallbacks>.set(target, value);
}

// No-reuse brings forward secrecy along when it is switched on. The tie is looser than in
// leadingFlag: switching no-reuse off does not switch forward secrecy off, since the application
// may have asked for that separately.
int setTicketNoReuse(const Target& target, int value) {
    // Forward secrecy keeps its own attribute, ZEL_SSL_EXTN_SESSIONTICKET_FORWARDSECRECY, and the
    // last call decides. Clearing it before this call has no lasting effect, and clearing it
    // afterwards does.
    if (value == ZEL_TRUE) target.env.d_sessionTicketForwardSecrecy = true;
    return setField<&ZELSSLEnvHandle::d_sessionTicketNoReuse>(target, value);
}

// The setting belongs to the DER code and not to an environment, which is why both lambdas leave
// their target unnamed. A change made through one environment is not confined to it. This is also
// why onOff cannot be used: it needs a field of the target to work on.
constexpr IntAccessors kT61AsLatin1{
    [](const Target&) -> Reading<int> {
        // The DER code answers with a plain bool, which is translated into the named values that
        // the setter accepts, so a value that was read can be set again.
        return der::treatT61asLatin1() ? ZEL_T61_AS_LATIN1_ON : ZEL_T61_AS_LATIN1_OFF;
    },
    [](const Target&, int value) -> int {
        // Checked before the DER code is called, because the comparison below would take any
        // unknown value for off.
        if (!isOneOf<ZEL_T61_AS_LATIN1_ON, ZEL_T61_AS_LATIN1_OFF>(value)) return ZEL_ATTRIBUTE_INVALID_ENUMERATION;
        der::setT61asLatin1(value == ZEL_T61_AS_LATIN1_ON);
        return ZEL_OK;
    },
};

// A fixed answer that does not depend on the target. The row in kRows has no setter to go with it.
Reading<int> getAesSupport(const Target&) {
    return ZEL_AES_SUPPORT_ON;
}

// Each row joins an attribute's name, the kinds of handle it applies to and its accessors. Rows
// marked kBoth work on target.settings and none of them on a ZELSSLEnvHandle field; a new row
// should keep to that. Several rows share a field: ZEL_CLIENT_DEFLATE_ENABLE and
// ZEL_DEFLATE_ENABLE are the same switch, but ZEL_DEFLATE_DISABLE is the reverse of
// ZEL_SERVER_DEFLATE_ENABLE. Setting ZEL_ALLOW_ANY_RENEGOTIATION to 1 likewise makes
// ZEL_NO_RENEGOTIATION read 0.
constexpr IntAttribute kRows[] = {
    // Role and authentication
    {NAMED(ZEL_SESSION_TYPE), kBoth, choice<&ZELSSLConnSettings::d_sessionType, ZEL_CLIENT_SESSION, ZEL_SERVER_SESSION, ZEL_SERVER_SESSION_WITH_CL_AUTH, ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL>},
    {NAMED(ZEL_CLIENT_AUTH_TYPE), kEnvironment, authenticationType<&ZELSSLEnvHandle::d_clientAuthType, true, ZEL_CLIENT_AUTH_FULL, ZEL_CLIENT_AUTH_PASSTHRU>},
    {NAMED(ZEL_SERVER_AUTH_TYPE), kEnvironment, authenticationType<&ZELSSLEnvHandle::d_serverAuthType, false, ZEL_SERVER_AUTH_FULL, ZEL_SERVER_AUTH_PASSTHRU>},
    {NAMED(ZEL_ALLOW_UNAUTHENTICATED_RESUME), kEnvironment, onOff<&ZELSSLConnSettings::d_allowUnauthenticatedResume, ZEL_ALLOW_UNAUTHENTICATED_RESUME_ON, ZEL_ALLOW_UNAUTHENTICATED_RESUME_OFF>},
    {NAMED(ZEL_CERTREQ_DNLIST_ENABLE), kEnvironment, flag<&ZELSSLEnvHandle::d_certReqDnListEnable>},
    {NAMED(ZEL_CLIENT_DEFAULT_CERT_ENABLE), kBoth, flag<&ZELSSLConnSettings::d_clientDefaultCertEnable>},
    {NAMED(ZEL_CERTIFICATEMESSAGE_NOROOT), kBoth, flag<&ZELSSLConnSettings::d_certificateMessageNoRoot>},
    {NAMED(ZEL_TLS_EXTN_POST_HANDSHAKE_AUTH_ENABLE), kBoth, strictFlag<&ZELSSLConnSettings::d_postHandshakeAuthEnable>},

    // Protocol versions
    {NAMED(ZEL_PROTOCOL_SSLV2), kBoth, namedProtocol<Protocol::Ssl2, ZEL_PROTOCOL_SSLV2_ON, ZEL_PROTOCOL_SSLV2_OFF>},
    {NAMED(ZEL_PROTOCOL_SSLV3), kBoth, namedProtocol<Protocol::Ssl3, ZEL_PROTOCOL_SSLV3_ON, ZEL_PROTOCOL_SSLV3_OFF>},
    {NAMED(ZEL_PROTOCOL_TLSV1), kBoth, namedProtocol<Protocol::Tls10, ZEL_PROTOCOL_TLSV1_ON, ZEL_PROTOCOL_TLSV1_OFF>},
    {NAMED(ZEL_PROTOCOL_TLSV10), kBoth, protocol<Protocol::Tls10>},
    {NAMED(ZEL_PROTOCOL_TLSV11), kBoth, protocol<Protocol::Tls11>},
    {NAMED(ZEL_PROTOCOL_TLSV12), kBoth, protocol<Protocol::Tls12>},
    {NAMED(ZEL_PROTOCOL_TLSV13), kBoth, protocol<Protocol::Tls13>},
    {NAMED(ZEL_PROTOCOL_DTLSV10), kEnvironment, protocol<Protocol::Dtls10>.writeOnly()},
    {NAMED(ZEL_PROTOCOL_DTLSV12), kEnvironment, protocol<Protocol::Dtls12>.writeOnly()},
    {NAMED(ZEL_SSLV2HELLO_ENABLE), kEnvironment, flag<&ZELSSLConnSettings::d_sslv2HelloEnable>},
    {NAMED(ZEL_SSLV2HELLO_SERVER_ENABLE), kEnvironment, flag<&ZELSSLConnSettings::d_sslv2HelloServerEnable>},
    {NAMED(ZEL_FALLBACK_SCSV_CLIENT), kEnvironment, flag<&ZELSSLEnvHandle::d_fallbackScsvClient>},
    {NAMED(ZEL_FALLBACK_SCSV_SERVER), kEnvironment, flag<&ZELSSLEnvHandle::d_fallbackScsvServer>},
    {NAMED(ZEL_STRICT_CLIENT_VERSION_CHECK), kEnvironment, flag<&ZELSSLEnvHandle::d_strictClientVersionCheck>},
    {NAMED(ZEL_TLS_EXTN_SUPPORTEDVERSION_CLIENT_ENABLE), kBoth, strictFlag<&ZELSSLConnSettings::d_supportedVersionClientEnable>},
    {NAMED(ZEL_TLS_EXTN_SUPPORTEDVERSION_SERVER_ENABLE), kBoth, strictFlag<&ZELSSLConnSettings::d_supportedVersionServerEnable>},
    {NAMED(ZEL_TLSV13_MIDDLEBOXMODE), kEnvironment, strictFlag<&ZELSSLEnvHandle::d_tls13MiddleboxMode>},

    // Renegotiation
    {NAMED(ZEL_ALLOW_ANY_RENEGOTIATION), kEnvironment, flag<&ZELSSLEnvHandle::d_allowRenegotiation>},
    {NAMED(ZEL_NO_RENEGOTIATION), kEnvironment, invertedFlag<&ZELSSLEnvHandle::d_allowRenegotiation>},
    {NAMED(ZEL_ALLOW_ONLY_EXTENDED_RENEGOTIATION), kEnvironment, flag<&ZELSSLEnvHandle::d_allowOnlyExtendedRenegotiation>},
    {NAMED(ZEL_ALLOW_ABBREVIATED_RENEGOTIATION), kEnvironment, flag<&ZELSSLEnvHandle::d_allowAbbreviatedRenegotiation>},
    {NAMED(ZEL_EXTENDED_RENEGOTIATION_INDICATION_ENABLE), kEnvironment, flag<&ZELSSLEnvHandle::d_extendedRenegotiationIndicationEnable>},
    {NAMED(ZEL_EXTENDED_RENEGOTIATION_INDICATION_SCSV), kEnvironment, flag<&ZELSSLEnvHandle::d_extendedRenegotiationIndicationScsv>},
    {NAMED(ZEL_EXTENDED_RENEGOTIATION_INDICATION_RIEXTN), kEnvironment, flag<&ZELSSLEnvHandle::d_extendedRenegotiationIndicationRiExtn>},
    {NAMED(ZEL_EXTENDED_RENEGOTIATION_CRITICAL_CLIENT), kEnvironment, flag<&ZELSSLEnvHandle::d_extendedRenegotiationCriticalClient>},
    {NAMED(ZEL_EXTENDED_RENEGOTIATION_CRITICAL_SERVER), kEnvironment, flag<&ZELSSLEnvHandle::d_extendedRenegotiationCriticalServer>},
    {NAMED(ZEL_RENEGOTIATION_PEER_IDENTITY_CHECK), kEnvironment, flag<&ZELSSLEnvHandle::d_renegotiationPeerIdentityCheck>},

    // Extensions
    {NAMED(ZEL_SSL_EXTN_ENCRYPTTHENMAC_CLIENT_ENABLE), kBoth, flag<&ZELSSLConnSettings::d_encryptThenMacClientEnable>},
    {NAMED(ZEL_SSL_EXTN_ENCRYPTTHENMAC_SERVER_ENABLE), kBoth, flag<&ZELSSLConnSettings::d_encryptThenMacServerEnable>},
    {NAMED(ZEL_SSL_EXTN_ENCRYPTTHENMAC_CRITICAL), kBoth, strictFlag<&ZELSSLConnSettings::d_encryptThenMacCritical>},
    {NAMED(ZEL_SSL_EXTN_EXTENDEDMASTERSECRET_CLIENT_ENABLE), kBoth, strictFlag<&ZELSSLConnSettings::d_extendedMasterSecretClientEnable>},
    {NAMED(ZEL_SSL_EXTN_EXTENDEDMASTERSECRET_SERVER_ENABLE), kBoth, strictFlag<&ZELSSLConnSettings::d_extendedMasterSecretServerEnable>},
    {NAMED(ZEL_SSL_EXTN_EXTENDEDMASTERSECRET_CRITICAL), kBoth, strictFlag<&ZELSSLConnSettings::d_extendedMasterSecretCritical>},
    {NAMED(ZEL_SSL_EXTN_LONG_TERM_SUPPORT), kBoth, flag<&ZELSSLConnSettings::d_longTermSupport>},
    {NAMED(ZEL_SSL_EXTN_LONG_TERM_SUPPORT_CRITICAL), kBoth, flag<&ZELSSLConnSettings::d_longTermSupportCritical>},
    {NAMED(ZEL_SSL_EXTN_SERVERNAME_REQUEST_ONRESUME), kBoth, flag<&ZELSSLConnSettings::d_serverNameRequestOnResume>},
    {NAMED(ZEL_SSL_EXTN_TCA_ENABLE), kBoth, flag<&ZELSSLConnSettings::d_tcaEnable>},
    {NAMED(ZEL_SSL_EXTN_PADDING_ENABLE), kEnvironment, flag<&ZELSSLEnvHandle::d_paddingEnable>},
    {NAMED(ZEL_SSL_EXTN_CERTSTATUSREQ_ENABLE), kEnvironment, flag<&ZELSSLEnvHandle::d_certStatusRequestEnable>},
    {NAMED(ZEL_SSL_EXTN_MULTIPLECERTSTATUSREQ_ENABLE), kEnvironment, flag<&ZELSSLEnvHandle::d_multipleCertStatusRequestEnable>},
    {NAMED(ZEL_TLS_FEATURES_EXTN_ENABLE), kEnvironment, flag<&ZELSSLEnvHandle::d_tlsFeaturesExtnEnable>},
    {NAMED(ZEL_TLSV12_SAFE_CURVES_ENABLE), kBoth, strictFlag<&ZELSSLConnSettings::d_tls12SafeCurvesEnable>},
    {NAMED(ZEL_TLS_EXTN_SEND_EMPTY_KEY_SHARE), kBoth, strictFlag<&ZELSSLConnSettings::d_sendEmptyKeyShare>},
    {NAMED(ZEL_CLIENT_DEFLATE_ENABLE), kEnvironment, flag<&ZELSSLEnvHandle::d_clientDeflate>},
    {NAMED(ZEL_DEFLATE_ENABLE), kEnvironment, flag<&ZELSSLEnvHandle::d_clientDeflate>},
    {NAMED(ZEL_SERVER_DEFLATE_ENABLE), kEnvironment, flag<&ZELSSLEnvHandle::d_serverDeflate>},
    {NAMED(ZEL_DEFLATE_DISABLE), kEnvironment, invertedFlag<&ZELSSLEnvHandle::d_serverDeflate>},

    // Session tickets
    {NAMED(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE), kEnvironment, leadingFlag<&ZELSSLEnvHandle::d_sessionTicketEnable, &ZELSSLEnvHandle::d_newSessionTicketEnable>},
    {NAMED(ZEL_SSL_EXTN_NEWSESSIONTICKET_ENABLE), kEnvironment, flag<&ZELSSLEnvHandle::d_newSessionTicketEnable>},
    {NAMED(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE_EPHEMERAL), kEnvironment, flag<&ZELSSLEnvHandle::d_sessionTicketEnableEphemeral>},
    {NAMED(ZEL_SSL_EXTN_SESSIONTICKET_FORWARDSECRECY), kEnvironment, flag<&ZELSSLEnvHandle::d_sessionTicketForwardSecrecy>},
    {NAMED(ZEL_SSL_EXTN_SESSIONTICKET_RESUMEFORWARDSECRECY), kEnvironment, flag<&ZELSSLEnvHandle::d_sessionTicketResumeForwardSecrecy>},
    {NAMED(ZEL_SSL_EXTN_SESSIONTICKET_NOREUSE), kEnvironment, {getField<&ZELSSLEnvHandle::d_sessionTicketNoReuse>, setTicketNoReuse}},

    // Records and key exchange
    {NAMED(ZEL_STRICTCHECK_CBCPADBYTES), kEnvironment, flag<&ZELSSLEnvHandle::d_strictCheckCbcPadBytes>},
    {NAMED(ZEL_STRICTCHECK_CBCPADBYTES_SSL), kEnvironment, flag<&ZELSSLEnvHandle::d_strictCheckCbcPadBytesSsl>},
    {NAMED(ZEL_ENFORCE_RC4_RESTRICTION), kEnvironment, flag<&ZELSSLEnvHandle::d_enforceRc4Restriction>},
    {NAMED(ZEL_ENFORCE_GCM_RESTRICTION), kEnvironment, flag<&ZELSSLEnvHandle::d_enforceGcmRestriction>},
    {NAMED(ZEL_ENFORCE_GCM_RESTRICTION_EX), kEnvironment, flag<&ZELSSLEnvHandle::d_enforceGcmRestrictionEx>},
    {NAMED(ZEL_ENFORCE_TDEA_RESTRICTION), kEnvironment, flag<&ZELSSLEnvHandle::d_enforceTdeaRestriction>},
    {NAMED(ZEL_TDEA_KEYCHECK), kEnvironment, flag<&ZELSSLEnvHandle::d_tdeaKeyCheck>},
    {NAMED(ZEL_RESTRICTED_PROCESSING_OPTION), kEnvironment, onOff<&ZELSSLEnvHandle::d_restrictedRecordCoalesce, ZEL_RESTRICTED_PROCESSING_SSL_SPECIAL_RECORD_COALESCE_ON, ZEL_RESTRICTED_PROCESSING_SSL_SPECIAL_RECORD_COALESCE_OFF>.writeOnly()},
    {NAMED(ZEL_SSL_DH_PARAMS_EPHEMERAL), kEnvironment, flag<&ZELSSLEnvHandle::d_dhParamsEphemeral>.writeOnly()},

    // Validation
    {NAMED(ZEL_PKIX_CERT_VALIDATION_MODE), kEnvironment, onOff<&ZELSSLEnvHandle::d_pkixCertValidationMode, ZEL_PKIX_CERT_VALIDATION_MODE_ON, ZEL_PKIX_CERT_VALIDATION_MODE_OFF>},
    {NAMED(ZEL_STRICT_SIGALG), kEnvironment, flag<&ZELSSLEnvHandle::d_strictSigAlg>},
    {NAMED(ZEL_ALLOW_RSASSAPSS_CERTIFICATES), kEnvironment, strictFlag<&ZELSSLEnvHandle::d_allowRsassaPssCertificates>},
    {NAMED(ZEL_ALLOW_SHA3_CERTIFICATES), kEnvironment, strictFlag<&ZELSSLEnvHandle::d_allowSha3Certificates>},
    {NAMED(ZEL_VALIDATE_EXTENDEDKEYUSAGE_ENABLE), kEnvironment, flag<&ZELSSLEnvHandle::d_validateExtendedKeyUsageEnable>},
    {NAMED(ZEL_VALIDATE_EXTENDEDKEYUSAGE_CRITICAL), kEnvironment, flag<&ZELSSLEnvHandle::d_validateExtendedKeyUsageCritical>},
    {NAMED(ZEL_STRICT_EE_KEYUSAGE_CHECK), kEnvironment, flag<&ZELSSLEnvHandle::d_strictEeKeyUsageCheck>},
    {NAMED(ZEL_STRICT_BASIC_CONSTRAINT), kEnvironment, flag<&ZELSSLEnvHandle::d_strictBasicConstraint>},
    {NAMED(ZEL_ALLOW_NONCRITICALBASICCONSTRAINT), kEnvironment, flag<&ZELSSLEnvHandle::d_allowNoncriticalBasicConstraint>},
    {NAMED(ZEL_ALLOW_NONCRITICALINHIBITANYPOLICY), kEnvironment, flag<&ZELSSLEnvHandle::d_allowNoncriticalInhibitAnyPolicy>},
    {NAMED(ZEL_ALLOW_NONCRITICAL_NAME_CONSTRAINTS), kEnvironment, flag<&ZELSSLEnvHandle::d_allowNoncriticalNameConstraints>},
    {NAMED(ZEL_ALLOW_IGNOREPKIXPOLICY), kEnvironment, flag<&ZELSSLEnvHandle::d_allowIgnorePkixPolicy>},
    {NAMED(ZEL_ALLOW_IGNORESYMANTECCAPOLICY), kEnvironment, flag<&ZELSSLEnvHandle::d_allowIgnoreSymantecCaPolicy>},
    {NAMED(ZEL_ALLOW_NONSTANDARD_ECCERT), kEnvironment, flag<&ZELSSLEnvHandle::d_allowNonstandardEcCert>},
    {NAMED(ZEL_BINARY_DN_MATCHING_ENABLE), kEnvironment, flag<&ZELSSLEnvHandle::d_binaryDnMatchingEnable>},
    {NAMED(ZEL_T61_AS_LATIN1), kEnvironment, kT61AsLatin1},
    {NAMED(ZEL_CHECK_PEER_CERT_CHAIN), kEnvironment, flag<&ZELSSLEnvHandle::d_checkPeerCertChain>},
    {NAMED(ZEL_TRUNCATE_PEER_CERTCHAIN), kEnvironment, strictFlag<&ZELSSLEnvHandle::d_truncatePeerCertChain>},
    {NAMED(ZEL_VALIDATION_SERVICE_ENABLE), kEnvironment, strictFlag<&ZELSSLEnvHandle::d_validationServiceEnable>},
    {NAMED(ZEL_USE_VALIDATION_EVENTS), kBoth, strictFlag<&ZELSSLConnSettings::d_useValidationEvents>},

    // Revocation
    {NAMED(ZEL_OCSP_ENABLE), kEnvironment, flag<&ZELSSLEnvHandle::d_ocspEnable>},
    {NAMED(ZEL_OCSP_CHECK_AIA_FIRST), kEnvironment, flag<&ZELSSLEnvHandle::d_ocspCheckAiaFirst>.writeOnly()},
    {NAMED(ZEL_OCSP_NONCE_GENERATION_ENABLE), kEnvironment, flag<&ZELSSLEnvHandle::d_ocspNonceGenerationEnable>},
    {NAMED(ZEL_OCSP_NONCE_CHECK_ENABLE), kEnvironment, flag<&ZELSSLEnvHandle::d_ocspNonceCheckEnable>},
    {NAMED(ZEL_OCSP_RETRIEVE_VIA_GET), kEnvironment, flag<&ZELSSLEnvHandle::d_ocspRetrieveViaGet>},
    {NAMED(ZEL_OCSP_GET_VIA_HEADER), kEnvironment, flag<&ZELSSLEnvHandle::d_ocspGetViaHeader>},
    {NAMED(ZEL_URI_CDP_DISABLE), kEnvironment, flag<&ZELSSLEnvHandle::d_uriCdpDisable>},
    {NAMED(ZEL_INHIBIT_LDAP_CRL), kEnvironment, strictFlag<&ZELSSLEnvHandle::d_inhibitLdapCrl>},
    {NAMED(ZEL_LDAP_REQUIRED_AT_INIT), kEnvironment, choice<&ZELSSLEnvHandle::d_ldapRequiredAtInit, ZEL_INIT_CRL_LDAP_REQUIRED_ON, ZEL_INIT_CRL_LDAP_REQUIRED_OFF>},
    {NAMED(ZEL_TRACE_FULL_CRL), kEnvironment, flag<&LDAPServerList::Entry::traceFullCRL>},
    {NAMED(ZEL_HTTP_POLL_ENABLE), kEnvironment, flag<&ZELSSLEnvHandle::d_httpPollEnable>},

    // Key store, tokens and providers
    {NAMED(ZEL_STRICT_KEYFILE_ERRORS), kEnvironment, flag<&ZELSSLEnvHandle::d_strictKeyfileErrors>},
    {NAMED(ZEL_PKCS11_ACCELERATOR_MODE), kEnvironment, {.set = setPkcs11AcceleratorMode}},
    {NAMED(ZEL_PKCS11_ONLY_TRUSTED), kEnvironment, flag<&ZELSSLEnvHandle::d_pkcs11OnlyTrusted>},
    {NAMED(ZEL_PKCS11_RSAPADDING_PROTECTION_ENABLE), kEnvironment, flag<&ZELSSLEnvHandle::d_pkcs11RsaPaddingProtection>},
    {NAMED(ZEL_PKCS11_USE_MECH_DIRECT), kEnvironment, flag<&ZELSSLEnvHandle::d_pkcs11UseMechDirect>},
    {NAMED(ZEL_PKCS11_FORCE_CACHE_TOKEN_INFO), kEnvironment, flag<&ZELSSLEnvHandle::d_pkcs11ForceCacheTokenInfo>},
    {NAMED(ZEL_ACCELERATOR_RAINBOW_CS), kEnvironment, accelerator<&ZELSSLEnvHandle::d_rainbowAccelerator, &ZELSSLEnvHandle::d_rainbowAcceleratorDefault, ZEL_ACCELERATOR_RAINBOW_CS_ON, ZEL_ACCELERATOR_RAINBOW_CS_OFF>},
    {NAMED(ZEL_ACCELERATOR_NCIPHER_NF), kEnvironment, accelerator<&ZELSSLEnvHandle::d_ncipherAccelerator, &ZELSSLEnvHandle::d_ncipherAcceleratorDefault, ZEL_ACCELERATOR_NCIPHER_NF_ON, ZEL_ACCELERATOR_NCIPHER_NF_OFF>},
    {NAMED(ZEL_CRYPTOTEST_ENABLE), kEnvironment, flag<&ZELSSLEnvHandle::d_cryptoTestEnable>},
    {NAMED(ZEL_NIST_DES_FIPS_DEPRECATION), kEnvironment, flag<&ZELSSLEnvHandle::d_nistDesFipsDeprecation>},
    {NAMED(ZEL_AES_SUPPORT), kEnvironment, {.get = getAesSupport}},
    {NAMED(ZEL_YRB_AESNI_DISABLE), kEnvironment, flag<&ZELSSLEnvHandle::d_yrbAesniDisable>},
    {NAMED(ZEL_YRB_NOLOAD_N), kEnvironment, flag<&ZELSSLEnvHandle::d_yrbNoloadN>},
    {NAMED(ZEL_YRB_NOLOAD_C), kEnvironment, flag<&ZELSSLEnvHandle::d_yrbNoloadC>},
    {NAMED(ZEL_MSCNG_ENABLE), kEnvironment, flag<&ZELSSLEnvHandle::d_mscngEnable>},
    {NAMED(ZEL_MSCNG_SMARTCARD_SELECT), kEnvironment, flag<&ZELSSLEnvHandle::d_mscngSmartcardSelect>},
    {NAMED(ZEL_MSCAPI_ENABLE), kEnvironment, flag<&ZELSSLEnvHandle::d_mscapiEnable>},
    {NAMED(ZEL_USE_WINDOWS_CERT_STORE), kEnvironment, flag<&ZELSSLEnvHandle::d_useWindowsCertStore>},

    // Calls and threads
    {NAMED(ZEL_USE_IO_EVENTS), kEnvironment, flag<&ZELSSLEnvHandle::d_useIoEvents>},
    {NAMED(ZEL_USE_IO_EVENTS_HANDSHAKE), kEnvironment, leadingFlag<&ZELSSLEnvHandle::d_useIoEventsHandshake, &ZELSSLEnvHandle::d_useIoEvents>},
    {NAMED(ZEL_USE_VKN_DEFAULT_IO_CALLBACKS), kBoth, {getField<&ZELSSLConnSettings::d_useVknDefaultIoCallbacks>, setWaitingIoCallbacks}},
    {NAMED(ZEL_USE_SOC_MUTEX), kEnvironment, onOff<&ZELSSLEnvHandle::d_useSocMutex, ZEL_USE_SOC_MUTEX_ON, ZEL_USE_SOC_MUTEX_OFF>},
    {NAMED(ZEL_USE_SESSION_PROTECTION_IO), kBoth, onOff<&ZELSSLConnSettings::d_useSessionProtectionIO, ZEL_USE_SESSION_PROTECTION_IO_ON, ZEL_USE_SESSION_PROTECTION_IO_OFF>},
    {NAMED(ZEL_ALERTSPECIFIC_ERROR), kEnvironment, flag<&ZELSSLEnvHandle::d_alertSpecificError>},
    {NAMED(ZEL_ENVIRONMENT_CLOSE_OPTIONS), kEnvironment, choice<&ZELSSLEnvHandle::d_closeOption, ZEL_NORMAL_ENVIRONMENT_CLOSE, ZEL_DELAYED_ENVIRONMENT_CLOSE>},
};

}  // namespace

// The rows themselves are in the unnamed namespace, so this name is the way to them from outside.
// A constexpr variable at namespace scope has internal linkage unless an earlier declaration makes
// it extern, so such a declaration has to be visible here for other files to share the table.
constexpr Table<IntAttribute> kSwitches = kRows;

}  // namespace zel::attributes
