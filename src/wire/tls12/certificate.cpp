#include "wire/tls12/certificate.h"

namespace zel::zelsslProtocolDissector {

void TLSV10CertificateStatus::decode(zelsslData& in) {
    in.decode(status_type);
    switch (status_type) {
        case CertificateStatusType::Ocsp: return in.decode(ocsp_response);
        case CertificateStatusType::OcspMulti: return in.decode(response_list);
    }
    throwMalformed("wrong status_type");
}

void TLSV10CertificateStatus::encode(zelsslWriter& out) const {
    switch (status_type) {
        case CertificateStatusType::Ocsp: return out.encode(status_type, ocsp_response);
        case CertificateStatusType::OcspMulti: return out.encode(status_type, response_list);
    }
    throwMalformed("wrong status_type");
}

}  // namespace zel::zelsslProtocolDissector
