#pragma once

#include <array>
#include <vector>

#include "negotiation/suite_table.h"

namespace zel {

/// Rows of the suite table, most preferred first.
using Suites = std::vector<const SuiteInfo*>;

/// Each protocol version has a list of its own; this is its place among them. Sockets look lists up often, so the
/// places are in a table by the version's value, which is its bit in a `ProtocolMask`, rather than searched for.
inline constexpr size_t kSuiteListCount = std::size(kVersions);
inline constexpr auto kSuiteListIndices = [] {
    std::array<uint8_t, sizeof(ProtocolMask().bits()) * 8> indices{};
    for (size_t index = 0; index < kSuiteListCount; ++index)
        indices[static_cast<size_t>(kVersions[index].protocol)] = static_cast<uint8_t>(index);
    return indices;
}();
constexpr size_t suiteListIndex(Protocol version) {
    return kSuiteListIndices[static_cast<size_t>(version)];
}

// The builders that run when a list is set or narrowed trace themselves, under the names of the configuration's
// operations, and so do those that they are made of.

/// What a new configuration starts with. The process makes it once, so no call traces it.
Suites initialSuites(Protocol version);
/// The same, as a setter's word "default" asks for it.
Suites defaultSuites(Protocol version);
/// Everything that may be configured for the version, sorted by name. Its own build does not trace; that of the
/// default list within it does.
Suites allowedSuites(Protocol version);
/// What FIPS mode uses, and the longer list that it permits. SSL 2.0 has no builder of either.
Suites fipsDefaultSuites(Protocol version, bool withoutTripleDes = false);
Suites fipsAllowedSuites(Protocol version);

Suites longTermSupportSuites();
enum class SuiteBLevel { Any, Bits128, Bits192 };
/// For TLS 1.2 or DTLS 1.2.
Suites suiteBSuites(SuiteBLevel level, Protocol version);
Suites stepUpSuites();

/// The sets by which lists are pruned.
struct SuiteFamilies {
    SuiteSet weak;  ///< NULL, export, RC4, single DES and everything of SSL 2.0.
    SuiteSet dss;
    SuiteSet ecdsa;
    SuiteSet ecRsa;
    SuiteSet ecc;
    SuiteSet nonDss;
    SuiteSet nonEcc;
};

const SuiteFamilies& suiteFamilies();

}  // namespace zel
