#include <algorithm>
#include <array>
#include <utility>

#include "platform/x509/certificate.h"

namespace zel {
namespace {

/// Remembers how recently seen bytes parse, and nothing about whether they can be trusted. The entries are spread
/// over small sets with a lock each, so threads rarely meet.
class CertificateCache {
public:
    CertificatePtr get(const ZELKRYCompositeAlgorithmFactory& factory, ByteView der) {
        if (der.size() > kMaxCertificateSize) return std::make_shared<Certificate>(factory, der);
        // A certificate ends with its signature, which is as good as a hash.
        Set& set = sets_[std::hash<std::string_view>()(asText(der.last(std::min(der.size(), kTailSize)))) % kSetCount];
        if (CertificatePtr found = set.find(der)) return found;
        // Other environments get it too, so it must not lean on this one's tokens.
        CertificatePtr parsed = std::make_shared<Certificate>(factory.unaccelerated(), der);
        set.insert(parsed);
        return parsed;
    }

private:
    static constexpr size_t kSetCount = 64;
    static constexpr size_t kSetSize = 4;
    static constexpr size_t kMaxCertificateSize = 16 * 1024;
    static constexpr size_t kTailSize = 16;

    class alignas(64) Set {
    public:
        CertificatePtr find(ByteView der) {
            const std::lock_guard lock(mutex_);
            const auto found = std::ranges::find_if(
                entries_, [der](const CertificatePtr& entry) { return entry && sameBytes(entry->der(), der); });
            if (found == entries_.end()) return nullptr;
            std::rotate(entries_.begin(), found, found + 1);
            return entries_.front();
        }

        /// The entry that makes room leaves in `certificate`, and so is destroyed after the lock is released.
        void insert(CertificatePtr certificate) {
            const std::lock_guard lock(mutex_);
            for (CertificatePtr& entry : entries_) entry.swap(certificate);
        }

    private:
        std::mutex mutex_;
        std::array<CertificatePtr, kSetSize> entries_;  ///< The most recently used first.
    };

    std::array<Set, kSetCount> sets_;
};

}  // namespace

CertificatePtr Certificate::parse(const ZELKRYCompositeAlgorithmFactory& factory, ByteView der) {
    // A certificate's key belongs to one provider. Never destroyed, as libcrypto may be gone by then.
    static auto* const software = new CertificateCache;
    static auto* const fips = new CertificateCache;
    return (factory.isFips() ? fips : software)->get(factory, der);
}

}  // namespace zel
