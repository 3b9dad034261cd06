#include "wire/tls13/extensions.h"

#include <algorithm>

namespace zel::zelsslTLS13 {

void TLSV13HelloExtensions::decode(zelsslData& in) {
    ZEL_TRACE_FUNCTION("TLSV13HelloExtensions::decode");
    zelsslData block(in.atEnd() ? ByteView() : in.readVector(2));
    if (block.atEnd()) {
        clear();
        return;
    }
    TLSV13ExtensionList::decode(block);
}

MutableByteView TLSV13ExtensionList::room(size_t size) {
    // Most lists fit the first block; a long one (a post-quantum share, a big ticket) doubles it.
    constexpr size_t kFirstBlock = 512;
    if (!block_ || capacity_ - used_ < size) {
        capacity_ = std::max({kFirstBlock, 2 * capacity_, size});
        block_ = std::make_shared_for_overwrite<uint8_t[]>(capacity_);
        used_ = 0;
    }
    const MutableByteView data(block_.get() + used_, size);
    used_ += size;
    return data;
}

}  // namespace zel::zelsslTLS13
