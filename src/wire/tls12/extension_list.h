#pragma once

// Extensions as type and raw data (RFC 5246, 7.4.1.4). Unknown and repeated types pass; callers judge them.
// A typed body (extensions.h) is a format of the extension_data alone that names its code as `kType`:
//
//     hello.extensions.add(SSLV3Extension_ALPN{names});
//     if (const auto* found = hello.extensions.find(ExtensionType::ServerName)) use(found->as<SSLV3Extension_SNI>());

#include <memory>

#include "common/protocol.h"
#include "wire/dissector.h"

namespace zel::zelsslProtocolDissector {

/// The extension_data behind its 2-byte length. Bytes of its own, or a view into the block that a whole list was
/// decoded from, which the extensions of that list share, so that decoding a list allocates once and not once per
/// extension. Copies share the block too; a change first takes bytes of its own.
class ExtensionData {
public:
    using value_type = uint8_t;
    using iterator = uint8_t*;
    using const_iterator = const uint8_t*;

    ExtensionData() = default;
    ExtensionData(Bytes bytes) : owned_(std::move(bytes)) {}
    ExtensionData(std::initializer_list<uint8_t> bytes) : owned_(bytes) {}
    /// Borrows `bytes`, which lie in `block`.
    ExtensionData(std::shared_ptr<const uint8_t[]> block, ByteView bytes)
        : block_(std::move(block)), borrowed_(bytes) {}

    const uint8_t* data() const { return borrowing() ? borrowed_.data() : owned_.data(); }
    size_t size() const { return borrowing() ? borrowed_.size() : owned_.size(); }
    bool empty() const { return size() == 0; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + size(); }
    uint8_t operator[](size_t i) const { return data()[i]; }
    uint8_t back() const { return end()[-1]; }
    ByteView view() const { return {data(), size()}; }

    uint8_t* data() { return own().data(); }
    uint8_t* begin() { return data(); }
    uint8_t* end() { return data() + size(); }
    uint8_t& operator[](size_t i) { return data()[i]; }
    uint8_t& back() { return end()[-1]; }

    void decode(zelsslData& in) { *this = toBytes(in.readVector(2)); }
    void encode(zelsslWriter& out) const {
        out.writeVector(2, [&] { out.write(view()); });
    }

    friend bool operator==(const ExtensionData& a, ByteView b) { return sameBytes(a.view(), b); }
    friend bool operator==(const ExtensionData& a, const Bytes& b) { return sameBytes(a.view(), b); }
    friend bool operator==(const ExtensionData& a, const ExtensionData& b) { return sameBytes(a.view(), b.view()); }

private:
    /// A borrowed view always points into its block, so it is never null; one that moved away has no block.
    bool borrowing() const { return block_ && borrowed_.data(); }

    // The block stays, so that a view taken before the change still points at live bytes.
    Bytes& own() {
        if (borrowing()) {
            owned_ = toBytes(borrowed_);
            borrowed_ = {};
        }
        return owned_;
    }

    Bytes owned_;
    std::shared_ptr<const uint8_t[]> block_;
    ByteView borrowed_;
};

struct SSLV3SingleExtension {
    ExtensionType extension_type{};
    ExtensionData extension_data;
    ZEL_FIELDS(extension_type, extension_data)

    template <class Body>
    static SSLV3SingleExtension from(const Body& body) {
        return {Body::kType, encodeWire(body)};
    }

    /// Parses the data; bytes after the body are ignored. An extension of another type is Malformed.
    template <class Body>
    Body as() const {
        if (extension_type != Body::kType) throwMalformed("wrong extension_type");
        return decodeWire<Body>(extension_data);
    }

    bool operator==(const SSLV3SingleExtension&) const = default;
};

/// How many whole extensions `list` starts with, read from their headers alone: room for a decoded list, so that it is
/// allocated once.
size_t countWholeExtensions(ByteView list);

/// A std::vector of extensions, back to back without a length in front.
struct SSLV3ExtensionList : std::vector<SSLV3SingleExtension> {
    /// The first extension of the type, or null.
    const SSLV3SingleExtension* find(ExtensionType type) const;
    SSLV3SingleExtension* find(ExtensionType type);
    bool contains(ExtensionType type) const { return find(type) != nullptr; }

    template <class Body>
    void add(const Body& body) {
        push_back(SSLV3SingleExtension::from(body));
    }
    /// Adds an extension without data, the usual acknowledgement.
    void addEmpty(ExtensionType type) { push_back({type, {}}); }

    void decode(zelsslData& in) { decodeEntries(in, {}); }
    void encode(zelsslWriter& out) const;
    /// Decodes the list behind its 2-byte length, which a hello may leave out at its end: then the list is empty.
    void decodeBlock(zelsslData& in);

protected:
    /// Decodes the list, with each extension traced under `entryTrace` where there is one.
    void decodeEntries(zelsslData& in, std::string_view entryTrace);
};

/// The list behind its 2-byte length. The block may be absent from the input, and is left out when empty.
struct SSLV3HelloExtensions : SSLV3ExtensionList {
    void decode(zelsslData& in);
    void encode(zelsslWriter& out) const;
};

}  // namespace zel::zelsslProtocolDissector
