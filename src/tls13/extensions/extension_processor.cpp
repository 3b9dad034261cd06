/*
 * Runs the encode and decode steps that tables of processors supply. Sending calls the encoders in
 * the order given. Receiving takes one walk of the list for each pass and records in `present_`
 * what the processors accepted, so `present`, `require` and `checkMissing` have an answer only
 * once the pass of the extension in question has run.
 */
#include "tls13/extensions/extension_processor.h"

#include "wire/display.h"

namespace zel {

using namespace zelsslTLS13;

void encodeExtensions(tls13ProtocolProcessor& protocol, TLSV13ExtensionList& list,
                      std::initializer_list<const tls13ExtnProcessor*> processors) {
    // Most add one extension each; room for those spares the list growing step by step.
    list.reserve(list.size() + processors.size());
    for (const auto* processor : processors) processor->encode(protocol, list);
}

void tls13HandshakeExtnProcessor::decode(Pass pass, Hooks hooks) {
    for (const auto& extension : list_) {
        const size_t index = ruleIndex(extension.extension_type);
        const Rule* rule = index < rules_.size() ? &rules_[index] : nullptr;
        // An extension without a rule belongs to no pass, so it reaches the hooks of each `decode`
        // call. A hook given to both passes would see it twice.
        if (rule && rule->pass != pass) continue;
        // Only an accepted extension sets its bit. One that its processor ignored, by returning
        // false, may therefore come again without being a duplicate.
        if (rule && present_.test(index)) throw ZELSSLException(Error::InvalidState, rule->duplicateText);

        if (hooks.precheck) hooks.precheck(protocol_, extension);
        if (!rule) {
            if (hooks.unknown) hooks.unknown(protocol_, extension);
        } else if (rule->processor.decode) {
            present_.set(index, rule->processor.decode(protocol_, extension));
        }
    }
}

bool tls13HandshakeExtnProcessor::present(ExtensionType type) const {
    // A type without a rule gives the index `rules_.size()`, whose bit is never set, so the answer
    // is false. That needs a table of fewer than 32 rules, as `test` throws beyond the bitset.
    return present_.test(ruleIndex(type));
}

void tls13HandshakeExtnProcessor::require(ExtensionType type) const {
    if (!present(type)) refuseMissing(protocol_);
}

void tls13HandshakeExtnProcessor::checkMissing(Pass pass) const {
    for (size_t index = 0; index < rules_.size(); ++index) {
        const Rule& rule = rules_[index];
        if (rule.pass == pass && rule.processor.checkMissing && !present_.test(index)) {
            rule.processor.checkMissing(protocol_);
        }
    }
}

void refuseMissing(tls13ProtocolProcessor& protocol) {
    protocol.fail(Alert::MissingExtension, Error::CoreBadMessage);
}

size_t tls13HandshakeExtnProcessor::ruleIndex(ExtensionType type) const {
    const auto rule = std::ranges::find(rules_, type, [](const Rule& row) { return row.processor.type; });
    return static_cast<size_t>(rule - rules_.begin());
}

std::string extensionTypeText(ExtensionType type) {
    const std::string digits = hexNumber(toWire(type), 1);
    return digits.size() == 1 ? " " + digits : digits;
}

void traceUnknownExtension(tls13ProtocolProcessor&, const TLSV13SingleExtension& extension) {
    ZEL_TRACE_INFO("Unknown Extension (hex) ", extensionTypeText(extension.extension_type));
}

}  // namespace zel
