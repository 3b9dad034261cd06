#include "fuzz/der_mutator.h"

#include <random>

#include "platform/asn1/der.h"
#include "platform/base/exception.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace zel::fuzz {
namespace {

constexpr size_t kLongestPrefix = 16;
constexpr size_t kMostGrowth = 64;
constexpr der::Tag kConstructed = 0x20;

/// Empty unless `bytes` is a run of whole elements.
std::vector<der::Element> elementsOf(ByteView bytes) try {
    std::vector<der::Element> elements;
    for (der::Reader reader(bytes); !reader.atEnd();) elements.push_back(reader.read());
    return elements;
} catch (const ZELException&) {
    return {};
}

/// Extensions, safes and responses are wrapped in an OCTET STRING.
std::vector<der::Element> childrenOf(const der::Element& element) {
    const bool mayNest = (element.tag & kConstructed) != 0 || element.tag == der::kOctetString;
    return mayNest ? elementsOf(element.content) : std::vector<der::Element>();
}

class Mutator {
public:
    explicit Mutator(unsigned seed) : random_(seed) {}

    Bytes mutate(const der::Element& root) {
        collect(root);
        victim_ = all_[random_() % all_.size()].encoding.data();
        write(root);
        return out_.bytes();
    }

private:
    void collect(const der::Element& element) {
        all_.push_back(element);
        for (const der::Element& child : childrenOf(element)) collect(child);
    }

    void write(const der::Element& element) {
        if (element.encoding.data() == victim_) return writeChanged(element);
        if (victim_ < element.content.data() || victim_ >= element.content.data() + element.content.size()) {
            out_.writeEncoded(element.encoding);
            return;
        }
        out_.nest(element.tag, [&] {
            for (const der::Element& child : childrenOf(element)) write(child);
        });
    }

    void writeChanged(const der::Element& element) {
        enum Change { Drop, Repeat, Exchange, Retag, Content, kChoices = 8 };
        const der::Element& other = all_[random_() % all_.size()];
        switch (random_() % kChoices) {
            case Drop: break;
            case Repeat: out_.writeEncoded(element.encoding).writeEncoded(element.encoding); break;
            case Exchange: out_.writeEncoded(other.encoding); break;
            case Retag: out_.write(other.tag ^ (random_() % 2 ? random_() % kConstructed : 0), element.content); break;
            default:
                Bytes content = toBytes(element.content);
                content.resize(content.size() + kMostGrowth);
                content.resize(LLVMFuzzerMutate(content.data(), element.content.size(), content.size()));
                out_.write(element.tag, content);
        }
    }

    std::mt19937 random_;
    std::vector<der::Element> all_;
    const uint8_t* victim_ = nullptr;
    der::Writer out_;
};

}  // namespace

std::optional<Bytes> mutateDer(ByteView input, unsigned seed) {
    for (size_t start = 0; start < std::min(input.size(), kLongestPrefix); ++start) {
        if (input[start] != der::kSequence) continue;
        const std::vector<der::Element> elements = elementsOf(input.subspan(start));
        if (elements.size() != 1) continue;
        Bytes mutated = toBytes(input.first(start));
        append(mutated, Mutator(seed).mutate(elements.front()));
        return mutated;
    }
    return std::nullopt;
}

}  // namespace zel::fuzz
