#include "api/attributes/attribute_names.h"

#include <algorithm>
#include <vector>

#include "api/attributes/attribute.h"

namespace zel {
namespace attributes {
namespace {

/// The rows of some tables by id. An id that more than one row has finds the first of them, in the order of the tables.
/// Every call of the interface looks its attribute up, and a trace looks up its name as well. Each index is made once
/// and never destroyed, since threads may still call in while the process's destructors run.
template <class Row>
class Index {
public:
    /// By reference, so that a lookup's frame holds no list of them.
    template <class... Tables>
    explicit Index(const Tables&... tables) {
        const auto add = [this](Table<Row> table) {
            for (const Row& row : table) entries_.push_back({row.id, entries_.size(), &row});
        };
        (add(tables), ...);
        std::ranges::sort(entries_, {}, [](const Entry& entry) { return std::pair(entry.id, entry.order); });
    }

    const Row* find(int id) const {
        const auto entry = std::ranges::lower_bound(entries_, id, {}, &Entry::id);
        return entry != entries_.end() && entry->id == id ? entry->row : nullptr;
    }

private:
    struct Entry {
        int id;
        size_t order;
        const Row* row;
    };
    std::vector<Entry> entries_;
};

template <class Row>
std::string nameOf(const Row* row, int id) {
    return row && row->name ? row->name : std::to_string(id);
}

struct EnumValue {
    int id;
    const char* name;
};

constexpr EnumValue kEnumValues[] = {
    {NAMED(ZEL_FALSE)},
    {NAMED(ZEL_TRUE)},
    {NAMED(ZEL_NULL)},
    {NAMED(ZEL_CLIENT_AUTH_FULL)},
    {NAMED(ZEL_CLIENT_AUTH_PASSTHRU)},
    {NAMED(ZEL_CLIENT_SESSION)},
    {NAMED(ZEL_SERVER_SESSION)},
    {NAMED(ZEL_SERVER_SESSION_WITH_CL_AUTH)},
    {NAMED(ZEL_PROTOCOL_SSLV2_ON)},
    {NAMED(ZEL_PROTOCOL_SSLV2_OFF)},
    {NAMED(ZEL_PROTOCOL_SSLV3_ON)},
    {NAMED(ZEL_PROTOCOL_SSLV3_OFF)},
    {NAMED(ZEL_PROTOCOL_USED_SSLV2)},
    {NAMED(ZEL_PROTOCOL_USED_SSLV3)},
    {NAMED(ZEL_SID_IS_FIRST)},
    {NAMED(ZEL_SID_NOT_FIRST)},
    {NAMED(ZEL_PROTOCOL_TLSV1_ON)},
    {NAMED(ZEL_PROTOCOL_TLSV1_OFF)},
    {NAMED(ZEL_PROTOCOL_USED_TLSV1)},
    {NAMED(ZEL_ACCELERATOR_RAINBOW_CS_ON)},
    {NAMED(ZEL_ACCELERATOR_RAINBOW_CS_OFF)},
    {NAMED(ZEL_ACCELERATOR_NCIPHER_NF_ON)},
    {NAMED(ZEL_ACCELERATOR_NCIPHER_NF_OFF)},
    {NAMED(ZEL_SERVER_AUTH_FULL)},
    {NAMED(ZEL_SERVER_AUTH_PASSTHRU)},
    {NAMED(ZEL_DELAYED_ENVIRONMENT_CLOSE)},
    {NAMED(ZEL_NORMAL_ENVIRONMENT_CLOSE)},
    {NAMED(ZEL_INIT_CRL_LDAP_REQUIRED_ON)},
    {NAMED(ZEL_INIT_CRL_LDAP_REQUIRED_OFF)},
    {NAMED(ZEL_AES_SUPPORT_ON)},
    {NAMED(ZEL_AES_SUPPORT_OFF)},
    {NAMED(ZEL_T61_AS_LATIN1_ON)},
    {NAMED(ZEL_T61_AS_LATIN1_OFF)},
    {NAMED(ZEL_FIPS_MODE_PROCESSING_ON)},
    {NAMED(ZEL_FIPS_MODE_PROCESSING_OFF)},
    {NAMED(ZEL_BASE_CRYPTO_RSA)},
    {NAMED(ZEL_BASE_CRYPTO_YRB)},
    {NAMED(ZEL_BASE_CRYPTO_SYSTEM_DEFAULT)},
    {NAMED(ZEL_PKCS11_SYMMETRIC_CIPHER_ON)},
    {NAMED(ZEL_PKCS11_SYMMETRIC_CIPHER_OFF)},
    {NAMED(ZEL_PKCS11_DIGEST_ON)},
    {NAMED(ZEL_PKCS11_DIGEST_OFF)},
    {NAMED(ZEL_PKCS11_RANDOMDATAGEN_ON)},
    {NAMED(ZEL_PKCS11_RANDOMDATAGEN_OFF)},
    {NAMED(ZEL_CC_MODE_DISABLE_STASH_FILE_ON)},
    {NAMED(ZEL_CC_MODE_DISABLE_STASH_FILE_OFF)},
    {NAMED(ZEL_CC_MODE_FIPS_ON)},
    {NAMED(ZEL_CC_MODE_FIPS_OFF)},
    {NAMED(ZEL_CC_MODE_ENFORCE_STRONG_PWD_ON)},
    {NAMED(ZEL_CC_MODE_ENFORCE_STRONG_PWD_OFF)},
    {NAMED(ZEL_CC_MODE_DISABLE_PKCS11_ON)},
    {NAMED(ZEL_CC_MODE_DISABLE_PKCS11_OFF)},
    {NAMED(ZEL_CC_MODE_ENFORCE_STRONG_KDB_ON)},
    {NAMED(ZEL_CC_MODE_ENFORCE_STRONG_KDB_OFF)},
    {NAMED(ZEL_CC_MODE_STRICT_BASIC_CONST_ON)},
    {NAMED(ZEL_CC_MODE_STRICT_BASIC_CONST_OFF)},
    {NAMED(ZEL_CC_MODE_ENFORCE_RIP_ON)},
    {NAMED(ZEL_CC_MODE_ENFORCE_RIP_OFF)},
    {NAMED(ZEL_RESTRICTED_PROCESSING_SSL_SPECIAL_RECORD_COALESCE_OFF)},
    {NAMED(ZEL_RESTRICTED_PROCESSING_SSL_SPECIAL_RECORD_COALESCE_ON)},
    {NAMED(ZEL_PKCS11_PUBLICKEYGEN_ON)},
    {NAMED(ZEL_PKCS11_PUBLICKEYGEN_OFF)},
    {NAMED(ZEL_SSL_FIPS_MODE_PROCESSING_ON)},
    {NAMED(ZEL_SSL_FIPS_MODE_PROCESSING_OFF)},
    {NAMED(ZEL_YRB_FIPS_MODE_PROCESSING_ON)},
    {NAMED(ZEL_YRB_FIPS_MODE_PROCESSING_OFF)},
    {NAMED(ZEL_PKIX_CERT_VALIDATION_MODE_ON)},
    {NAMED(ZEL_PKIX_CERT_VALIDATION_MODE_OFF)},
    {NAMED(ZEL_ALLOW_UNAUTHENTICATED_RESUME_ON)},
    {NAMED(ZEL_ALLOW_UNAUTHENTICATED_RESUME_OFF)},
    {NAMED(ZEL_USE_SOC_MUTEX_ON)},
    {NAMED(ZEL_USE_SOC_MUTEX_OFF)},
    {NAMED(ZEL_USE_SESSION_PROTECTION_IO_ON)},
    {NAMED(ZEL_USE_SESSION_PROTECTION_IO_OFF)},
    {NAMED(ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL)},
    {NAMED(ZEL_PROTOCOL_USED_TLSV11)},
    {NAMED(ZEL_PROTOCOL_USED_TLSV12)},
    {NAMED(ZEL_YRB_CC_MODE_DISABLE_ALT_TRNG_OFF)},
    {NAMED(ZEL_YRB_CC_MODE_DISABLE_ALT_TRNG_ON)},
};

}  // namespace

const IntAttribute* findNumericAttribute(int id) {
    static const auto& index = *new Index<IntAttribute>(kNumericSettings, kConnectionNumbers, kValidationNumbers);
    return index.find(id);
}

const IntAttribute* findEnumAttribute(int id) {
    static const auto& index = *new Index<IntAttribute>(kSwitches, kSecurityModes, kConnectionEnums);
    return index.find(id);
}

const BufferAttribute* findBufferAttribute(int id) {
    static const auto& index = *new Index<BufferAttribute>(kTextSettings, kNegotiationLists, kConnectionBuffers,
                                                           kValidationBuffers, kTicketKeyBuffers, kEnvironmentReports);
    return index.find(id);
}

}  // namespace attributes

using namespace attributes;

std::string getAttributeName(int id) {
    if (const BufferAttribute* row = findBufferAttribute(id)) return nameOf(row, id);
    const IntAttribute* row = findNumericAttribute(id);
    return nameOf(row ? row : findEnumAttribute(id), id);
}

std::string getEnumValueName(int value) {
    static const auto& index = *new Index<EnumValue>(kEnumValues);
    return nameOf(index.find(value), value);
}

}  // namespace zel
