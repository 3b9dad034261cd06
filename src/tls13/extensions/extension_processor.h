#pragma once

#include <bitset>
#include <initializer_list>
#include <span>

#include "common/exception.h"
#include "common/trace.h"
#include "connection/ssl_handle.h"
#include "tls13/handshake/protocol_processor.h"
#include "wire/tls13/messages.h"

namespace zel {

/// The rules of one extension in one message. A step that is null has nothing to do. Refusals are thrown. These are the
/// steps of an extension up to TLS 1.2 (`TLSExtnMethod::OBJECT`), split by message: `encode` makes the offer or the
/// answer, and `decode` judges it on the other side.
struct tls13ExtnProcessor {
    ExtensionType type;
    /// Appends the extension, if it is to be sent.
    void (*encode)(tls13ProtocolProcessor&, zelsslTLS13::TLSV13ExtensionList&);
    /// Judges and applies the peer's extension. False if it was ignored, and so does not count as present.
    bool (*decode)(tls13ProtocolProcessor&, const zelsslTLS13::TLSV13SingleExtension&);
    /// Judges a message without the extension, once the walk asks.
    void (*checkMissing)(tls13ProtocolProcessor&) = nullptr;
};

/// Ends the handshake over a message that lacks an extension it must have.
void refuseMissing(tls13ProtocolProcessor& protocol);

void encodeExtensions(tls13ProtocolProcessor& protocol, zelsslTLS13::TLSV13ExtensionList& list,
                      std::initializer_list<const tls13ExtnProcessor*> processors);

/// Walks a received list by the table of what its message accepts. An extension that needs to know of the others
/// waits for the second pass, so that the order on the wire does not matter.
class tls13HandshakeExtnProcessor {
public:
    enum class Pass : uint8_t { First, Second };

    struct Rule {
        const tls13ExtnProcessor& processor;
        const char* duplicateText;
        Pass pass = Pass::First;
    };

    using Hook = void (*)(tls13ProtocolProcessor&, const zelsslTLS13::TLSV13SingleExtension&);
    struct Hooks {
        /// Sees each extension that has no rule.
        Hook unknown = nullptr;
        /// Sees each extension that is not a duplicate, ahead of its processor.
        Hook precheck = nullptr;
    };

    tls13HandshakeExtnProcessor(tls13ProtocolProcessor& protocol, const zelsslTLS13::TLSV13ExtensionList& list,
                                std::span<const Rule> rules)
        : protocol_(protocol), list_(list), rules_(rules) {}

    /// Hands the extensions of one pass to their processors, in list order.
    void decode(Pass pass, Hooks hooks);
    void decode(Pass pass) { decode(pass, Hooks()); }

    bool present(ExtensionType type) const;
    /// Refuses a list in which the extension is not present.
    void require(ExtensionType type) const;
    /// Hands each extension of the pass that the list lacks to its processor's `checkMissing`, in rule order.
    void checkMissing(Pass pass) const;

private:
    /// The number of rules if there is none for the type.
    size_t ruleIndex(ExtensionType type) const;

    tls13ProtocolProcessor& protocol_;
    const zelsslTLS13::TLSV13ExtensionList& list_;
    std::span<const Rule> rules_;
    std::bitset<32> present_;
};

/// The type as the trace shows it.
std::string extensionTypeText(ExtensionType type);
void traceUnknownExtension(tls13ProtocolProcessor& protocol, const zelsslTLS13::TLSV13SingleExtension& extension);

/// A set of 16-bit code points. A peer can list thousands, so they are never compared pair by pair.
template <class Code>
class CodeSet {
public:
    /// False if it was there already.
    bool insert(Code code) {
        const bool isNew = !contains(code);
        bits_.set(toWire(code));
        return isNew;
    }
    bool contains(Code code) const { return bits_.test(toWire(code)); }

private:
    std::bitset<1 << 16> bits_;
};

}  // namespace zel
