#pragma once

#include <array>
#include <optional>

#include "common/copy_on_write.h"
#include "negotiation/built_in_suites.h"
#include "negotiation/name_list.h"
#include "platform/base/bytes.h"

namespace zel {

/// The three ways in which attributes write a suite list.
enum class SuiteTextForm {
    SuiteNames,  ///< Separated by commas or blanks.
    V3Codes,     ///< Two hexadecimal digits for each suite.
    V2Digits,    ///< One digit for each SSL 2.0 cipher kind.
};

/// The kind of key that a server would authenticate with; it rules out the suites that it cannot serve.
enum class ServerKeyKind { Any, Rsa, Dsa, Ec };

/// The suite lists of an environment or a socket: for each protocol version, the suites that a client offers and a
/// server chooses from, most preferred first.
///
/// Copies share the lists until one sets a list. Pruning, which handshakes do to the socket's copy, only marks suites
/// as removed and copies nothing.
class CipherSuite {
public:
    CipherSuite() = default;
    CipherSuite(const CipherSuite& other);
    CipherSuite& operator=(const CipherSuite&) = default;

    // Texts

    /// The names in a text. Throws `BadV3Cipher` or `BadV2Cipher` for a code or digit that stands for no suite, and the
    /// bare number `ZEL_ATTRIBUTE_INVALID_LENGTH` for an odd number of hexadecimal digits.
    static Names parse(std::string_view text, SuiteTextForm form);
    /// A version's list, without the suites that the form cannot write. The text stays valid until the list has changed
    /// and is asked for again.
    const std::string& getCipherString(Protocol version, SuiteTextForm form) const;
    /// Everything that may be configured for the version, sorted and joined with commas.
    static std::string getAllowedCipherString(Protocol version);
    /// The name of a two-byte suite; those of TLS 1.3 are in lower case.
    static std::optional<std::string> getCipherSpecName(SuiteId id);

    // Configuring

    Suites getCipherSpecs(Protocol version) const;
    bool isEmpty(Protocol version) const;
    /// Whether there are names, all allowed for the version and none repeated.
    static bool isAllowed(Protocol version, const Names& names);

    /// Replaces a list. For SSL 3.0 to TLS 1.3 a first name "allowed" or "default" stands for that built-in list.
    /// Throws status 13, and changes nothing, unless `isAllowed`.
    void setCipherString(Protocol version, const Names& names);
    /// Each version gets the names that it and the versions above it allow; SSL 3.0 gets what TLS 1.0 does.
    void setTLSV12TLSV11TLSV10CipherString(const Names& names);
    void setDTLSV12DTLSV10CipherString(const Names& names);

    void clearCipherSpecList(Protocol version);
    /// Empties every list but that of TLS 1.3.
    void clearCipherSpecs();

    void setStepUpCipherSpecs();
    void setSuiteBCipherSpecs();
    void setSuiteB128BitCipherSpecs();
    void setSuiteB192BitCipherSpecs();
    void setFIPSCipherSpecs();
    void setFIPSCipherSpecsNoTDEA();

    // Pruning. These three leave the survivors in the built-in order.

    void pruneNonFIPSCipherSpecs();
    void pruneNonLTSCipherSpecs();
    void pruneNonSuiteBCipherSpecs();

    // These keep the order, and leave the SSL 2.0 and TLS 1.3 lists alone.

    void pruneOffWeakCipherSpecs();
    void pruneOffDSSCipherSpecs();
    void pruneOffNonDSSCipherSpecs();
    void pruneOffECWithDSACipherSpecs();
    void pruneOffECWithRSACipherSpecs();
    void pruneOffECCCipherSpecs();
    void pruneOffNonECCCipherSpecs();

    // Choosing: the first suite of the own list that the peer has too, or `kNoSuite`. A partial entry at the end of
    // `offer` is ignored.

    /// `offer` holds two-byte ids. `key` narrows the list for this search only, and not for TLS 1.3.
    SuiteId search_V3Suite(Protocol version, ByteView offer, ServerKeyKind key = ServerKeyKind::Any) const;
    /// The same over ids already read from a hello.
    SuiteId search_V3Suite(Protocol version, std::span<const uint16_t> offer,
                           ServerKeyKind key = ServerKeyKind::Any) const;
    /// `offer` holds the three-byte codes of a hello in SSL 2.0 format; `version` is SSL 2.0 to TLS 1.2.
    SuiteId search_V2Suite(Protocol version, ByteView offer) const;
    /// Whether a list of two-byte ids holds `id`. False when its length is odd.
    static bool offerHas(ByteView offer, SuiteId id);
    static bool offerHas(std::span<const uint16_t> offer, SuiteId id);

    // Offering. The first two empty the lists of the versions that are not enabled, for good, and throw `NoCiphers`
    // when there is nothing to offer.

    /// The two-byte ids for a ClientHello, newest version first and each suite once.
    Bytes getSSLV3StyleCipherSpec(ProtocolMask enabled);
    /// The three-byte codes for a hello in SSL 2.0 format, from the lists of TLS 1.1 and below.
    Bytes getSSLV2StyleCipherSpec(ProtocolMask enabled);
    /// Whether an enabled version has an elliptic-curve suite. TLS 1.3 does not count.
    bool hasECCCipherSuite(ProtocolMask enabled) const;

private:
    struct Lists {
        Lists();
        std::array<Suites, kSuiteListCount> suites;
    };

    /// A version's suites that have not been removed, as a view.
    auto inForce(Protocol version) const;
    /// The first suite in force for `version` that `key` can serve and that `offered` holds.
    template <class Offered>
    SuiteId firstOffered(Protocol version, ServerKeyKind key, Offered offered) const;
    /// The same, traced as the choice for the version or for a kind of key.
    template <class Offered>
    SuiteId select(Protocol version, ServerKeyKind key, Offered offered) const;
    SuiteId firstV2Offered(Protocol version, ByteView offer) const;
    void replace(Protocol version, Suites suites);
    /// DTLS 1.2 gets its list from the builder of `dtlsBuilder`: itself, or TLS 1.2.
    void replaceVersion12Lists(SuiteBLevel level, Protocol dtlsBuilder);
    void useFipsSuites(bool withoutTripleDes);
    void keepOnly(Protocol version, Suites family);
    void pruneOff(const SuiteSet& family);
    Bytes makeOffer(std::span<const Protocol> versions, size_t idLength) const;

    CopyOnWrite<Lists> lists_;
    std::array<SuiteSet, kSuiteListCount> removed_;
    TextCache texts_;
};

/// The signalling suites that a client puts into its hello. There are none unless TLS 1.0, 1.1 or 1.2 is enabled.
/// `renegotiationScsv`: both renegotiation-indication settings are on, and secure renegotiation is not yet in effect.
Bytes ssl_GetV3SpecialCipherSuite(ProtocolMask enabled, bool renegotiationScsv, bool fallbackScsv);

}  // namespace zel
