/*
 * Holds an ordered suite list for each protocol version together with a set of suites removed from
 * it, and from what remains builds a client's offer or picks a server's suite. Setting or
 * narrowing a list goes through replace, which stores a new list and empties the removed set;
 * clearing and pruning off only add to that set. Reads go through inForce, which filters the one
 * by the other. The order of calls therefore matters: a prune affects the lists as they stand, and
 * a later setter brings the pruned suites back for the versions it replaces.
 */
#include "negotiation/cipher_suite.h"

#include <algorithm>
#include <ranges>

#include "common/exception.h"
#include "common/trace.h"
#include "zelssl.h"

namespace zel {
namespace {

using enum Protocol;

// Suites of an earlier entry lead the offer; later entries add only what is not yet in it.
constexpr Protocol kV3OfferOrder[] = {Dtls12, Dtls10, Tls13, Tls12, Tls11, Tls10, Ssl3};
constexpr Protocol kV2OfferOrder[] = {Tls11, Tls10, Ssl3, Ssl2};
/// The versions whose suites name a key exchange.
constexpr Protocol kPrunedVersions[] = {Dtls12, Dtls10, Tls12, Tls11, Tls10, Ssl3};
/// The order in which an operation on the lists of SSL 3.0 to DTLS 1.2 goes through them, as the trace shows it.
constexpr Protocol kFillOrder[] = {Ssl3, Tls10, Tls11, Tls12, Tls13, Dtls10, Dtls12};

const char* setterName(Protocol version) {
    switch (version) {
        case Ssl2: return "CipherSuite::setSSLV20CipherString";
        case Ssl3: return "CipherSuite::setSSLV30CipherString";
        case Tls10: return "CipherSuite::setTLSV10CipherString";
        case Tls11: return "CipherSuite::setTLSV11CipherString";
        case Tls12: return "CipherSuite::setTLSV12CipherString";
        case Tls13: return "CipherSuite::setTLSV13CipherString";
        case Dtls10: return "CipherSuite::setDTLSV10CipherString";
        case Dtls12: break;
    }
    return "CipherSuite::setDTLSV12CipherString";
}

/// The rows of the names, without those that the table does not have.
Suites knownSuites(const Names& names) {
    // Order and repeats are kept. A repeat does no harm to an offer, where makeOffer writes each
    // suite once.
    Suites suites;
    for (const std::string& name : names)
        if (const SuiteInfo* suite = findSuite(name)) suites.push_back(suite);
    return suites;
}

// Changes the caller's list in place, so calls for several versions in a row narrow it further
// each time.
const Suites& dropDisallowed(Suites& suites, Protocol version) {
    std::erase_if(suites, [version](const SuiteInfo* suite) { return !suite->allowed.has(version); });
    return suites;
}

// SSL 2.0 and DTLS have no mode words: there the word is treated as a suite name. Only the first
// name is looked at, and any names after a mode word are ignored.
bool startsWithModeWord(Protocol version, const Names& names, std::string_view word) {
    const bool hasModeWords = version != Ssl2 && !traitsOf(version).datagram;
    return hasModeWords && !names.empty() && equalsIgnoreCase(names.front(), word);
}

// Compares at whole steps of idLength, so the bytes 00 2F 00 35 match 0x002F and 0x0035 but not
// 0x2F00. A remainder shorter than one id is ignored.
bool holdsId(ByteView offer, size_t idLength, SuiteId id) {
    for (; offer.size() >= idLength; offer = offer.subspan(idLength))
        if (readBigEndian(offer.first(idLength)) == id) return true;
    return false;
}

/// How the trace names the choice for a server with a key of this kind.
const char* selectorName(ServerKeyKind key) {
    switch (key) {
        case ServerKeyKind::Dsa: return "ssl_Select_DSA_V3Cipher";
        case ServerKeyKind::Ec: return "ssl_Select_ECDSA_V3Cipher";
        default: return "ssl_Select_RSA_V3Cipher";
    }
}

// Rules suites out by family, so one that is in none of the tested families passes.
// TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256 passes for an RSA key, fails for an EC key as ecRsa and
// fails for a DSA key as nonDss. An EC key still admits ECDHE with PSK.
bool canServe(ServerKeyKind key, const SuiteInfo& suite) {
    const SuiteFamilies& families = suiteFamilies();
    switch (key) {
        case ServerKeyKind::Rsa: return !families.ecdsa.contains(suite) && !families.dss.contains(suite);
        case ServerKeyKind::Dsa: return !families.nonDss.contains(suite);
        case ServerKeyKind::Ec:
            return !families.ecRsa.contains(suite) && !families.nonEcc.contains(suite) && !families.dss.contains(suite);
        case ServerKeyKind::Any: break;
    }
    return true;
}

}  // namespace

CipherSuite::Lists::Lists() {
    for (const VersionTraits& version : kVersions)
        suites[suiteListIndex(version.protocol)] = initialSuites(version.protocol);
}

// Written out for the sake of the trace record. A member added to the class must be added to this
// initialiser list too, or copies will not carry it over.
CipherSuite::CipherSuite(const CipherSuite& other) : lists_(other.lists_), removed_(other.removed_) {
    ZEL_TRACE_FUNCTION("CipherSuite::CipherSuite COPY");
}

// The view is lazy and refers to the stored list and set, so it must not be used after a change to
// either. Its type is deduced, which is why the definition stands ahead of its users.
auto CipherSuite::inForce(Protocol version) const {
    const SuiteSet& removed = removed_[suiteListIndex(version)];
    return lists_->suites[suiteListIndex(version)] |
           std::views::filter([&removed](const SuiteInfo* suite) { return !removed.contains(*suite); });
}

Suites CipherSuite::getCipherSpecs(Protocol version) const {
    Suites suites;
    for (const SuiteInfo* suite : inForce(version)) suites.push_back(suite);
    return suites;
}

// Also true when the list has suites but all of them are removed.
bool CipherSuite::isEmpty(Protocol version) const {
    return inForce(version).empty();
}

// Refuses the whole list for an unknown name, one not allowed for the version, a repeat, or no
// names at all.
bool CipherSuite::isAllowed(Protocol version, const Names& names) {
    SuiteSet seen;
    for (const std::string& name : names) {
        const SuiteInfo* suite = findSuite(name);
        if (!suite || !suite->allowed.has(version) || seen.contains(*suite)) return false;
        seen.insert(*suite);
    }
    return !names.empty();
}

void CipherSuite::replace(Protocol version, Suites suites) {
    lists_.edit().suites[suiteListIndex(version)] = std::move(suites);
    // Without this, suites pruned earlier would stay hidden in the new list. RC4, pruned as weak,
    // is usable again once a setter names it.
    removed_[suiteListIndex(version)] = {};
}

// The DTLS list gets the same suites whatever dtlsBuilder is; that argument only selects the
// builder names that the trace shows for it.
void CipherSuite::replaceVersion12Lists(SuiteBLevel level, Protocol dtlsBuilder) {
    replace(Tls12, suiteBSuites(level, Tls12));
    replace(Dtls12, suiteBSuites(level, dtlsBuilder));
}

void CipherSuite::setCipherString(Protocol version, const Names& names) {
    ZEL_TRACE_FUNCTION(setterName(version));
    // Mode words are handled before the check of the names, which would refuse them as unknown
    // suites.
    if (startsWithModeWord(version, names, "allowed")) return replace(version, allowedSuites(version));
    if (startsWithModeWord(version, names, "default")) return replace(version, defaultSuites(version));
    // Thrown before anything is replaced, so the old list and its removed set survive a refusal.
    if (!isAllowed(version, names)) throw ZELSSLException(ZEL_INVALID_PARAMETER, "INVALID_PARAMETER");
    replace(version, knownSuites(names));
}

// One list shrinks from version to version, so TLS 1.1 gets only what TLS 1.2 allows too, and SSL
// 3.0 takes what TLS 1.0 was left with. A GCM suite stays in the TLS 1.2 list and is gone from the
// next. Unknown names are skipped without an exception, so the lists can end up empty.
void CipherSuite::setTLSV12TLSV11TLSV10CipherString(const Names& names) {
    Suites suites = knownSuites(names);
    for (const Protocol version : {Tls12, Tls11, Tls10}) replace(version, dropDisallowed(suites, version));
    replace(Ssl3, suites);
}

// Narrows in the same way, from DTLS 1.2 to DTLS 1.0.
void CipherSuite::setDTLSV12DTLSV10CipherString(const Names& names) {
    Suites suites = knownSuites(names);
    for (const Protocol version : {Dtls12, Dtls10}) replace(version, dropDisallowed(suites, version));
}

void CipherSuite::clearCipherSpecList(Protocol version) {
    // The list itself stays stored and is merely hidden until the next replace for this version.
    removed_[suiteListIndex(version)].insertAll();
}

// TLS 1.3 is not among these versions and keeps its list.
void CipherSuite::clearCipherSpecs() {
    clearCipherSpecList(Ssl2);
    for (const Protocol version : kPrunedVersions) clearCipherSpecList(version);
}

void CipherSuite::setStepUpCipherSpecs() {
    ZEL_TRACE_FUNCTION("CipherSuite::setStepUpCipherSpecs");
    // Must come first: replace then lifts the clearing for SSL 3.0 and TLS 1.0, whereas clearing
    // last would hide the lists just set.
    clearCipherSpecs();
    replace(Ssl3, stepUpSuites());
    replace(Tls10, stepUpSuites());
}

void CipherSuite::setSuiteBCipherSpecs() {
    ZEL_TRACE_FUNCTION("CipherSuite::setSuiteBCipherSpecs");
    replaceVersion12Lists(SuiteBLevel::Any, Tls12);
}

void CipherSuite::setSuiteB128BitCipherSpecs() {
    ZEL_TRACE_FUNCTION("CipherSuite::setSuiteB128BitCipherSpecs");
    replaceVersion12Lists(SuiteBLevel::Bits128, Dtls12);
}

void CipherSuite::setSuiteB192BitCipherSpecs() {
    ZEL_TRACE_FUNCTION("CipherSuite::setSuiteB192BitCipherSpecs");
    replaceVersion12Lists(SuiteBLevel::Bits192, Dtls12);
}

// SSL 2.0 has no FIPS builder and is only cleared. SSL 3.0 is replaced by an empty list, so it has
// no suites either.
void CipherSuite::useFipsSuites(bool withoutTripleDes) {
    clearCipherSpecList(Ssl2);
    for (const Protocol version : kFillOrder) replace(version, fipsDefaultSuites(version, withoutTripleDes));
}

void CipherSuite::setFIPSCipherSpecs() {
    ZEL_TRACE_FUNCTION("CipherSuite::setFIPSCipherSpecs");
    useFipsSuites(false);
}

void CipherSuite::setFIPSCipherSpecsNoTDEA() {
    ZEL_TRACE_FUNCTION("CipherSuite::setFIPSCipherSpecsNoTDEA");
    useFipsSuites(true);
}

// What remains takes the order of the family, not the configured one: with AES-256-GCM set ahead
// of AES-128-GCM, narrowing to Suite B puts AES-128 first. Suites already removed do not count as
// present, so narrowing cannot bring them back.
void CipherSuite::keepOnly(Protocol version, Suites family) {
    SuiteSet present;
    for (const SuiteInfo* suite : inForce(version)) present.insert(*suite);
    std::erase_if(family, [&](const SuiteInfo* suite) { return !present.contains(*suite); });
    replace(version, std::move(family));
}

void CipherSuite::pruneNonFIPSCipherSpecs() {
    ZEL_TRACE_FUNCTION("CipherSuite::pruneNonFIPSCipherSpecs");
    clearCipherSpecList(Ssl2);
    for (const Protocol version : kFillOrder) keepOnly(version, fipsAllowedSuites(version));
}

void CipherSuite::pruneNonLTSCipherSpecs() {
    ZEL_TRACE_FUNCTION("CipherSuite::pruneNonLTSCipherSpecs");
    // Built once for both versions, so the trace shows its builder once; the Suite B counterpart
    // builds for each version.
    const Suites family = longTermSupportSuites();
    for (const Protocol version : {Tls12, Dtls12}) keepOnly(version, family);
}

void CipherSuite::pruneNonSuiteBCipherSpecs() {
    ZEL_TRACE_FUNCTION("CipherSuite::pruneNonSuiteBCipherSpecs");
    for (const Protocol version : {Tls12, Dtls12}) keepOnly(version, suiteBSuites(SuiteBLevel::Any, version));
}

// Prunes add up and leave the order of the remaining suites alone. SSL 2.0 and TLS 1.3 are not
// touched.
void CipherSuite::pruneOff(const SuiteSet& family) {
    for (const Protocol version : kPrunedVersions) removed_[suiteListIndex(version)].insert(family);
}

void CipherSuite::pruneOffWeakCipherSpecs() {
    ZEL_TRACE_FUNCTION("CipherSuite::pruneOffWeakCipherSpecs");
    pruneOff(suiteFamilies().weak);
}

void CipherSuite::pruneOffDSSCipherSpecs() {
    ZEL_TRACE_FUNCTION("CipherSuite::pruneOffDSSCipherSpecs");
    pruneOff(suiteFamilies().dss);
}

void CipherSuite::pruneOffNonDSSCipherSpecs() {
    ZEL_TRACE_FUNCTION("CipherSuite::pruneOffNonDSSCipherSpecs");
    pruneOff(suiteFamilies().nonDss);
}

void CipherSuite::pruneOffECWithDSACipherSpecs() {
    ZEL_TRACE_FUNCTION("CipherSuite::pruneOffECWithDSACipherSpecs");
    pruneOff(suiteFamilies().ecdsa);
}

void CipherSuite::pruneOffECWithRSACipherSpecs() {
    ZEL_TRACE_FUNCTION("CipherSuite::pruneOffECWithRSACipherSpecs");
    pruneOff(suiteFamilies().ecRsa);
}

void CipherSuite::pruneOffECCCipherSpecs() {
    ZEL_TRACE_FUNCTION("CipherSuite::pruneOffECCCipherSpecs");
    pruneOff(suiteFamilies().ecc);
}

void CipherSuite::pruneOffNonECCCipherSpecs() {
    ZEL_TRACE_FUNCTION("CipherSuite::pruneOffNonECCCipherSpecs");
    pruneOff(suiteFamilies().nonEcc);
}

template <class Offered>
SuiteId CipherSuite::firstOffered(Protocol version, ServerKeyKind key, Offered offered) const {
    ZEL_TRACE_FUNCTION("CipherSuite::search_V3Suite");
    // The server's own order decides, not the client's: with the default TLS 1.3 list, an offer of
    // 0x1303 and then 0x1302 yields 0x1302. TLS 1.3 skips the key test because its suites say
    // nothing about the key.
    for (const SuiteInfo* suite : inForce(version))
        if ((version == Tls13 || canServe(key, *suite)) && offered(suite->id)) return suite->id;
    return kNoSuite;
}

template <class Offered>
SuiteId CipherSuite::select(Protocol version, ServerKeyKind key, Offered offered) const {
    // Opens its record inside the one for the kind of key. When any key will do, it is the
    // outermost.
    const auto forVersion = [&](ServerKeyKind kind) {
        ZEL_TRACE_FUNCTION("ssl_SelectV3Cipher");
        return firstOffered(version, kind, offered);
    };
    // Spelt out, so that the commonest search is compiled without the test of the key.
    if (key == ServerKeyKind::Any) return forVersion(ServerKeyKind::Any);
    ZEL_TRACE_FUNCTION(selectorName(key));
    return forVersion(key);
}

SuiteId CipherSuite::search_V3Suite(Protocol version, ByteView offer, ServerKeyKind key) const {
    return select(version, key, [offer](SuiteId id) { return holdsId(offer, kSuiteIdLength, id); });
}

SuiteId CipherSuite::search_V3Suite(Protocol version, std::span<const uint16_t> offer, ServerKeyKind key) const {
    return select(version, key, [offer](SuiteId id) { return std::ranges::find(offer, id) != offer.end(); });
}

// Ids are compared as numbers, so a suite's leading zero byte in this format makes no difference:
// 00 00 2F matches 0x002F.
SuiteId CipherSuite::firstV2Offered(Protocol version, ByteView offer) const {
    ZEL_TRACE_FUNCTION("CipherSuite::search_V2Suite");
    for (const SuiteInfo* suite : inForce(version))
        if (suite->hasV2Form() && holdsId(offer, kV2CipherSpecLength, suite->id)) return suite->id;
    return kNoSuite;
}

SuiteId CipherSuite::search_V2Suite(Protocol version, ByteView offer) const {
    // SSL 2.0 chooses a cipher kind; a later version answers a hello in SSL 2.0 format with a suite.
    ZEL_TRACE_FUNCTION(version == Ssl2 ? "ssl_SelectV2Cipher" : "ssl_SelectV3CipherFromV2");
    if (traitsOf(version).datagram) return kNoSuite;
    return firstV2Offered(version, offer);
}

bool CipherSuite::offerHas(ByteView offer, SuiteId id) {
    ZEL_TRACE_FUNCTION("CipherSuite::search_V3Suite");
    // An offer that is not a whole number of ids has no suite here, whereas the searches above
    // ignore the odd byte. The configured lists play no part.
    return offer.size() % kSuiteIdLength == 0 && holdsId(offer, kSuiteIdLength, id);
}

bool CipherSuite::offerHas(std::span<const uint16_t> offer, SuiteId id) {
    ZEL_TRACE_FUNCTION("CipherSuite::search_V3Suite");
    return std::ranges::find(offer, id) != offer.end();
}

Bytes CipherSuite::makeOffer(std::span<const Protocol> versions, size_t idLength) const {
    Bytes offer;
    // Enough for any offer, since a suite goes in at most once however many versions list it.
    offer.reserve(suiteTable().size() * idLength);
    SuiteSet offered;
    for (const Protocol version : versions) {
        for (const SuiteInfo* suite : inForce(version)) {
            // With the default lists, TLS 1.2 and TLS 1.1 together give 17 ids, as the three of
            // TLS 1.1 are already there.
            if (!offered.contains(*suite)) appendBigEndian(offer, suite->id, idLength);
            offered.insert(*suite);
        }
    }
    if (offer.empty()) throw ZELSSLException(Error::NoCiphers, "");
    return offer;
}

Bytes CipherSuite::getSSLV3StyleCipherSpec(ProtocolMask enabled) {
    ZEL_TRACE_FUNCTION("ssl_GetV3CipherSuite");
    // The clearing outlasts this call: a version that is not enabled stays without suites in this
    // object until its list is replaced.
    for (const Protocol version : kV3OfferOrder)
        if (!enabled.has(version)) clearCipherSpecList(version);
    return makeOffer(kV3OfferOrder, kSuiteIdLength);
}

Bytes CipherSuite::getSSLV2StyleCipherSpec(ProtocolMask enabled) {
    ZEL_TRACE_FUNCTION("ssl_GetV3CipherSuiteInV2");
    for (const Protocol version : {Tls12, Tls11, Tls10, Ssl3, Ssl2})
        if (!enabled.has(version)) clearCipherSpecList(version);
    return makeOffer(kV2OfferOrder, kV2CipherSpecLength);
}

// Leaves out TLS 1.3, whose suites name no key exchange, so a connection with only that version
// enabled gets false.
bool CipherSuite::hasECCCipherSuite(ProtocolMask enabled) const {
    for (const Protocol version : kPrunedVersions) {
        if (!enabled.has(version)) continue;
        for (const SuiteInfo* suite : inForce(version))
            if (suiteFamilies().ecc.contains(*suite)) return true;
    }
    return false;
}

Bytes ssl_GetV3SpecialCipherSuite(ProtocolMask enabled, bool renegotiationScsv, bool fallbackScsv) {
    ZEL_TRACE_FUNCTION("ssl_GetV3SpecialCipherSuite");
    Bytes suites;
    // With only SSL 3.0, TLS 1.3 or DTLS enabled the result is empty, whatever the flags say.
    // Otherwise both flags give four bytes, the renegotiation value first.
    if (!enabled.has(Tls10) && !enabled.has(Tls11) && !enabled.has(Tls12)) return suites;
    if (renegotiationScsv) appendBigEndian(suites, kRenegotiationInfoScsv, kSuiteIdLength);
    if (fallbackScsv) appendBigEndian(suites, kFallbackScsv, kSuiteIdLength);
    return suites;
}

}  // namespace zel
