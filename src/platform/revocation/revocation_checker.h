#pragma once

#include "platform/revocation/data_source.h"
#include "platform/validation/validator.h"

namespace zel {

/// Asks the validator's OCSP responders first, and turns to CRLs if they do not settle the matter.
///
/// When neither does, a certificate is refused if an answer was forged, stale or about something else, if no directory
/// server could be reached, or if it names distribution points and no CRL was found. Otherwise it passes with a
/// warning, and the validation record says that its status is unknown.
class OcspAndCrlChecker final : public RevocationChecker {
public:
    /// Without `followUris`, distribution points that are URLs are ignored.
    OcspAndCrlChecker(const ZELKRYCompositeAlgorithmFactory& factory, DataSources sources, bool followUris)
        : factory_(factory), sources_(std::move(sources)), followUris_(followUris) {}

    ValidationStatus check(const Certificate& certificate, const Certificate& issuer,
                           ZELVALManager& manager) const override;

private:
    class CrlSearch;

    const ZELKRYCompositeAlgorithmFactory factory_;
    const DataSources sources_;
    const bool followUris_;
};

}  // namespace zel
