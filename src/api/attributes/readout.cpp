/*
 * Stores values and string lists under a handle, so that pointers given out stay good, and reuses
 * what is stored while the content is equal.
 */
#include "api/attributes/readout.h"

namespace zel {

const uint8_t* AttributeReadout::keep(int id, SecretBytes value) {
    SecretBytes& kept = buffers_[id];
    if (kept != value) kept = std::move(value);
    return kept.data();
}

zel_string_list* AttributeReadout::keepList(const std::vector<std::string>& texts) {
    auto& [keptTexts, nodes] = *lists_.try_emplace(texts, texts.size()).first;
    zel_string_list* head = nullptr;
    // Runs backwards so that each node can point to the one after it; an empty list gives null.
    for (size_t i = nodes.size(); i-- > 0; head = &nodes[i]) nodes[i] = {keptTexts[i].c_str(), head};
    return head;
}

}  // namespace zel
