#pragma once

#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/crypto/algorithm_factory.h"
#include "zelssl.h"

namespace zel {

/// The items that describe a certificate to the application, and the memory that they point into. Moving it leaves
/// the items where they are.
class CertificateInfo {
public:
    CertificateInfo() = default;
    CertificateInfo(CertificateInfo&&) noexcept = default;
    CertificateInfo& operator=(CertificateInfo&&) noexcept = default;

    /// Null while there are no items.
    const cms_cert_data_elem_t* data() const { return items_.empty() ? nullptr : items_.data(); }
    int count() const { return static_cast<int>(items_.size()); }

    void add(zel_cert_data_id id, std::string_view value);

private:
    /// A list, whose moves allocate nothing and leave each text where it is.
    std::list<std::string> values_;
    std::vector<cms_cert_data_elem_t> items_;
};

/// Describes the certificate `der`. A `label` that is not empty is the first item. A failure leaves `info` alone.
Result cms_getNewCertData(ByteView der, CertificateInfo& info, const ZELKRYCompositeAlgorithmFactory& factory,
                          std::string_view label = {});

}  // namespace zel
