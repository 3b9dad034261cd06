#pragma once

#include <functional>
#include <span>

#include "platform/validation/validator.h"

namespace zel {

/// Gets a candidate path, the anchor first, and says whether the search is over.
using PathVisitor = std::function<bool(const CertificateChain&)>;

/// Visits the paths from `certificate` to an anchor along which names and key identifiers fit; no signature is
/// checked. The work is bounded whatever the helpers are.
void forEachCandidatePath(const ZELValidator& validator, const CertificatePtr& certificate,
                          std::span<const CertificatePtr> helpers, const PathVisitor& visit);

}  // namespace zel
