#pragma once

#include "common/protocol.h"
#include "wire/dissector.h"

namespace zel::zelsslProtocolDissector {

/// The body of the next_protocol message. Padding brings it to a multiple of 32 bytes, which hides the
/// name's length; received padding is not judged.
struct NextProtocol {
    static constexpr HandshakeType kType = HandshakeType::NextProtocol;
    static constexpr size_t kBlockSize = 32;

    zelsslDissector_Vector<1, std::string> selected_protocol;

    void decode(zelsslData& in) {
        in.decode(selected_protocol);
        in.readVector(1);
    }

    void encode(zelsslWriter& out) const {
        constexpr size_t kPrefixes = 2;
        const size_t padding = kBlockSize - (selected_protocol.size() + kPrefixes) % kBlockSize;
        out.encode(selected_protocol, zelsslDissector_Length1ByteVector(Bytes(padding)));
    }
};

}  // namespace zel::zelsslProtocolDissector
