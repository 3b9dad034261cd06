#include "wire/tls13/messages.h"

namespace zel::zelsslTLS13 {

// The trace shows the vector and the list of entries in it as two steps, each of which has its own record.

void TLSV13Certificate::CertificateEntries::decode(zelsslData& in) {
    ZEL_TRACE_FUNCTION("TLSV13Certificate::CertificateEntries::decode");
    zelsslData entries(in.readVector(3));
    {
        ZEL_TRACE_FUNCTION("TLSV13Certificate::CertificateEntryList::decode");
        {
            ZEL_TRACE_FUNCTION("TLSV13Certificate::CertificateEntryList::clear");
            clear();
        }
        while (!entries.atEnd()) push_back(entries.read<CertificateEntry>());
    }
}

void TLSV13Certificate::CertificateEntries::encode(zelsslWriter& out) const {
    ZEL_TRACE_ENCODE(out, "TLSV13Certificate::CertificateEntries::encode");
    out.writeVector(3, [&] {
        ZEL_TRACE_ENCODE(out, "TLSV13Certificate::CertificateEntryList::encode");
        for (const CertificateEntry& entry : *this) out.encode(entry);
    });
}

}  // namespace zel::zelsslTLS13
