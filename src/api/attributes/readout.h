#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "environment/cert_info.h"
#include "platform/base/bytes.h"
#include "zelssl.h"

namespace zel {

/// The memory that a handle's getters have handed to the application. Most handles never need one.
class AttributeReadout {
public:
    /// The handle's, which is made now if it has none.
    template <class Handle>
    static AttributeReadout& of(Handle& handle) {
        if (!handle.d_readout) handle.d_readout = std::make_shared<AttributeReadout>();
        return *handle.d_readout;
    }

    /// Keeps the value of a buffer attribute. While it reads the same, it stays at the same address.
    const uint8_t* keep(int id, SecretBytes value);
    void release(int id) { buffers_.erase(id); }

    /// The texts as a linked list that lasts as long as the handle.
    zel_string_list* keepList(const std::vector<std::string>& texts);

    /// The description of each certificate that the peer has shown, by its encoding.
    std::map<std::string, CertificateInfo> peerCertificates;

private:
    std::map<int, SecretBytes> buffers_;
    std::map<std::vector<std::string>, std::vector<zel_string_list>> lists_;
};

}  // namespace zel
