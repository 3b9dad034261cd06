/*
 * Stretches a secret and a seed into as many bytes as the caller's buffer holds, in the manner of
 * each protocol version. The two TLS functions clear the buffer and let P_Hash mix its output in,
 * once for TLS 1.2 and twice, with MD5 and then SHA-1, for the older versions. SSL 3.0 nests one
 * hash in the other instead, and its pads for keyed hashes are made here too.
 */
#include "record/prf.h"

#include "common/trace.h"
#include "platform/base/exception.h"

namespace zel {
namespace {

constexpr std::string_view kSsl3Salts[] = {"A",      "BB",      "CCC",      "DDDD",      "EEEEE",
                                           "FFFFFF", "GGGGGGG", "HHHHHHHH", "IIIIIIIII", "JJJJJJJJJJ"};

constexpr size_t kMd5PadLength = 48;
constexpr size_t kSha1PadLength = 40;

template <uint8_t Filler>
ByteView ssl3Pad(HashAlgorithm hash) {
    // Static, because the view that is returned must outlive the call.
    static constexpr auto kPad = [] {
        std::array<uint8_t, kMd5PadLength> pad{};
        pad.fill(Filler);
        return pad;
    }();
    return ByteView(kPad).first(hash == HashAlgorithm::Sha1 ? kSha1PadLength : kMd5PadLength);
}

template <class Hash>
Hash& addSeed(Hash& hash, Seed seed) {
    for (const ByteView piece : seed) hash.update(piece);
    return hash;
}

/// Adds the output of P_hash to `out`, with exclusive or. `name` is the function's in the trace.
void P_Hash(const char* name, const PrimedHmac& hmac, std::string_view label, Seed seed, MutableByteView out) {
    ZEL_TRACE_FUNCTION(name);
    // The first chain value is the HMAC of label and seed. Each block is then the HMAC of the
    // chain value, label and seed, and the chain moves on by an HMAC of itself.
    DigestValue chain = hmac.finish(std::move(addSeed(hmac.start().update(asBytes(label)), seed)));
    for (;;) {
        const DigestValue block =
            hmac.finish(std::move(addSeed(hmac.start().update(chain).update(asBytes(label)), seed)));
        // The last block may be cut short: 104 bytes from MD5 take six blocks of 16 and 8 bytes of
        // a seventh.
        const size_t count = std::min(block.size(), out.size());
        for (size_t i = 0; i < count; ++i) out[i] ^= block.data()[i];
        out = out.subspan(count);
        if (out.empty()) return;
        chain = hmac.compute({chain});
    }
}

}  // namespace

void tls10Prf(const ZELKRYCompositeAlgorithmFactory& factory, ByteView secret, std::string_view label, Seed seed,
              MutableByteView out, bool forSsl3) {
    ZEL_TRACE_FUNCTION("TLSV10Protocol::PRF");
    const char* const expansion = forSsl3 ? "SSLV3Protocol::P_Hash" : "TLSV10Protocol::P_Hash";
    const size_t half = (secret.size() + 1) / 2;  // The halves of an odd secret share its middle byte.
    const PrimedHmac md5(factory, HashAlgorithm::Md5, secret.first(half));
    const PrimedHmac sha1(factory, HashAlgorithm::Sha1, secret.last(half));
    // P_Hash only combines with what is there, so the buffer must start at zero; the second call
    // then mixes SHA-1's output into MD5's.
    std::ranges::fill(out, 0);
    P_Hash(expansion, md5, label, seed, out);
    P_Hash(expansion, sha1, label, seed, out);
}

void tls12Prf(const PrimedHmac& keyed, std::string_view label, Seed seed, MutableByteView out) {
    ZEL_TRACE_FUNCTION("TLSV12Protocol::PRF");
    std::ranges::fill(out, 0);
    P_Hash("TLSV12Protocol::P_Hash", keyed, label, seed, out);
}

void ssl3Expand(const ZELKRYCompositeAlgorithmFactory& factory, ByteView secret, Seed seed, MutableByteView out) {
    Digest md5(factory, HashAlgorithm::Md5);
    Digest sha1(factory, HashAlgorithm::Sha1);
    // Each salt yields one MD5 block of 16 bytes, so 104 bytes use the first seven salts.
    for (const std::string_view salt : kSsl3Salts) {
        const DigestValue block =
            md5.compute({secret, addSeed(sha1.update(asBytes(salt)).update(secret), seed).finish()});
        const size_t count = std::min(block.size(), out.size());
        std::copy_n(block.data(), count, out.data());
        out = out.subspan(count);
        if (out.empty()) return;
    }
    // Reached only when all ten salts are spent and room is left; the first 160 bytes have been
    // written by then.
    throw ZELException(PlatformError::InvalidParameter, "key block too long for SSL 3.0");
}

ByteView ssl3InnerPad(HashAlgorithm hash) {
    return ssl3Pad<0x36>(hash);
}

ByteView ssl3OuterPad(HashAlgorithm hash) {
    return ssl3Pad<0x5C>(hash);
}

}  // namespace zel
