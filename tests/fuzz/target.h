#pragma once

#include <functional>
#include <string>

#include "platform/base/bytes.h"

namespace zel::fuzz {

struct Target {
    std::string name;
    std::function<void(ByteView input)> run;
    /// Well-formed inputs to start from.
    std::function<std::vector<Bytes>()> seeds;
};

/// A client and a server of each protocol family, cached sessions and tickets.
std::vector<Target> connectionTargets();
/// Key stores, certificates, OCSP responses and CRLs.
std::vector<Target> documentTargets();
Target attributeTarget();

/// Aborts unless `condition` holds, so that the input is kept as a finding.
void check(bool condition, std::string_view what);

}  // namespace zel::fuzz
