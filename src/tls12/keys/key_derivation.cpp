/*
 * Turns a pre-master secret into the master secret, that into the key block, and the block into
 * record protection and Finished values. The version and suite pick the pseudorandom function at
 * each step, so both peers get the same bytes only if they agree on these and on the order of the
 * seeds. Under TLS 1.2, `MakeReadWriteKeys` leaves a keyed PRF in the `KeyBlock`, and
 * `MakeFinishMessage` takes it up there and keeps a running transcript hash beside it.
 */
#include "tls12/keys/key_derivation.h"

#include "common/exception.h"
#include "common/trace.h"

namespace zel {
namespace {

constexpr size_t kVerifyDataLength = 12;

/// What the block's six secrets hold at most.
constexpr size_t kMaxKeyBlockLength =
    2 * (decltype(KeyBlock::Side::macSecret)::kCapacity + decltype(KeyBlock::Side::writeKey)::kCapacity +
         decltype(KeyBlock::Side::writeIV)::kCapacity);

/// Wipes the bytes when it goes.
struct Wiping {
    // A view, not a copy: the storage must be declared before the `Wiping` object, so that it
    // still exists when the destructor runs.
    MutableByteView bytes;
    ~Wiping() { wipe(bytes); }
};

/// The length to which the short key of an export suite is stretched.
size_t exportKeyLength(CipherKind cipher) {
    return cipher == CipherKind::Des ? 8 : 16;
}

/// Cuts one secret for each side off the front of the key block.
template <size_t Capacity>
void splitOff(ByteView& block, size_t length, KeySecret<Capacity>& client, KeySecret<Capacity>& server) {
    client.assign(block.first(length));
    server.assign(block.subspan(length, length));
    block = block.subspan(2 * length);
}

}  // namespace

void KeyDerivation::PRF(ByteView secret, std::string_view label, Seed seed, MutableByteView out) const {
    // SSL 3.0 gets here only from `GenerateKeyBlock`, for a suite with `useTlsPrf` set; the last
    // argument tells `tls10Prf` of that case.
    if (!usesTls12Prf()) return tls10Prf(factory_, secret, label, seed, out, version_.level == Protocol::Ssl3);
    tls12Prf(PrimedHmac(factory_, hashOf(spec_.prfHash), secret), label, seed, out);
}

void KeyDerivation::GenerateKeyBlock(ByteView secret, std::string_view label, Seed seed, MutableByteView out) const {
    if (usesSsl3Derivation()) return ssl3Expand(factory_, secret, seed, out);
    PRF(secret, label, seed, out);
}

HashAlgorithm KeyDerivation::sessionHashAlgorithm() const {
    return version_.atLeast(Protocol::Tls12) ? hashOf(spec_.prfHash) : HashAlgorithm::Md5Sha1;
}

DigestValue KeyDerivation::sessionHash(ByteView transcript) const {
    return digestData(factory_, sessionHashAlgorithm(), transcript);
}

DigestValue KeyDerivation::sessionHash(ByteView transcript, KeyBlock& keys) const {
    // A transcript shorter than what was hashed cannot continue the running hash, and `subspan`
    // would start past its end, so hashing begins again. Otherwise only the new part is added:
    // after 1000 bytes, a transcript of 1100 costs 100 more.
    if (!keys.transcriptHash || transcript.size() < keys.transcriptHashed) {
        keys.transcriptHash.emplace(factory_, sessionHashAlgorithm());
        keys.transcriptHashed = 0;
    }
    keys.transcriptHash->update(transcript.subspan(keys.transcriptHashed));
    keys.transcriptHashed = transcript.size();
    // The second Finished is the last to read the hash, so it takes the running one rather than a copy. Should a later
    // one come after all, it hashes the transcript afresh.
    constexpr size_t kFinishedPerHandshake = 2;
    if (++keys.finishedHashes < kFinishedPerHandshake) return keys.transcriptHash->peek();
    const DigestValue hash = std::move(*keys.transcriptHash).finish();
    // `transcriptHashed` keeps its old value, but the empty hash sends a later call through the
    // restart above, which sets it to 0.
    keys.transcriptHash.reset();
    return hash;
}

SecretBytes KeyDerivation::MakeMasterSecret(ByteView preMasterSecret, const MasterSecretOptions& options) const {
    ZEL_TRACE_FUNCTION("MakeMasterSecret");
    SecretBytes master(kMasterSecretLength);
    // SSL 3.0 is tested first, so the extended options have no effect on it. Long-term support
    // without `extendedMasterSecret` falls through to the last branch below TLS 1.2.
    if (version_.level == Protocol::Ssl3) {
        GenerateKeyBlock(preMasterSecret, "master secret", {clientRandom_, serverRandom_}, master);
    } else if (options.extendedMasterSecret || (options.longTermSupport && version_.atLeast(Protocol::Tls12))) {
        PRF(preMasterSecret, "extended master secret", {sessionHash(options.transcript)}, master);
    } else {
        // With both extended randoms empty, the seed is just the client's random followed by the
        // server's.
        PRF(preMasterSecret, "master secret",
            {clientRandom_, options.clientExtendedRandom, serverRandom_, options.serverExtendedRandom}, master);
    }
    return master;
}

Result KeyDerivation::MakeReadWriteKeys(ByteView masterSecret, KeyBlock& keys) const {
    ZEL_TRACE_FUNCTION("MakeReadWriteKeys");
    if (masterSecret.empty()) {
        ZEL_TRACE_ERROR("No masterKey; Protocol error!!");
        throw ZELSSLException(Error::Unknown, "");
    }
    if (spec_.isExport() && version_.atLeast(Protocol::Tls11)) {
        ZEL_TRACE_ERROR("Bad TLS 1.1 or greater cipher");
        return Error::CoreNoCiphers;
    }

    // On the stack, and wiped on every way out, a failing expansion included.
    const size_t length = 2 * (spec_.Hash_Size + spec_.keySize + spec_.ivSize);
    std::array<uint8_t, kMaxKeyBlockLength> room;
    // Has to precede `first`, which must not reach past the array. A total within the limit can
    // still contain one secret that is too long; `KeySecret::assign` refuses that.
    if (length > room.size()) throw ZELException(PlatformError::InvalidParameter, "key block too long");
    const MutableByteView expanded = MutableByteView(room).first(length);
    const Wiping wiping{expanded};
    // The server's random leads here, whereas the client's leads in the master secret. Swapping
    // them would give keys that the peer does not share.
    const Seed seed = {serverRandom_, clientRandom_};
    if (usesTls12Prf()) {
        // Building the PRF inside the block keys the HMAC with the master secret once, for this
        // expansion and for the Finished messages.
        tls12Prf(keys.prf.emplace(factory_, hashOf(spec_.prfHash), masterSecret), "key expansion", seed, expanded);
    } else {
        GenerateKeyBlock(masterSecret, "key expansion", seed, expanded);
    }
    ByteView block = expanded;
    // The order is fixed by the protocol: MAC secrets, keys, IVs, the client's before the server's
    // each time. In the 104-byte example they take bytes 0 to 39, 40 to 71 and 72 to 103.
    splitOff(block, spec_.Hash_Size, keys.client.macSecret, keys.server.macSecret);
    splitOff(block, spec_.keySize, keys.client.writeKey, keys.server.writeKey);
    splitOff(block, spec_.ivSize, keys.client.writeIV, keys.server.writeIV);

    // Must follow the split, since it stretches the short write keys found there. The MAC secrets
    // stay as they are.
    if (spec_.isExport()) ProcessKeyBlockExport(keys);
    return {};
}

/// Stretches the short keys, and replaces the IVs by public ones (RFC 6101, section 6.2.2; RFC 2246, section 6.3).
void KeyDerivation::ProcessKeyBlockExport(KeyBlock& keys) const {
    const size_t keyLength = exportKeyLength(spec_.cipherAlgorithm);
    if (version_.level == Protocol::Ssl3) {
        Digest md5(factory_, HashAlgorithm::Md5);
        const auto finish = [&](KeyBlock::Side& side, ByteView ownRandom, ByteView otherRandom) {
            // The digest is complete before `assign` overwrites the key it was computed from. MD5
            // yields 16 bytes, just enough for the longest `keyLength`.
            side.writeKey.assign(md5.compute({side.writeKey, ownRandom, otherRandom}).view().first(keyLength));
            side.writeIV.assign(md5.compute({ownRandom, otherRandom}).view().first(spec_.ivSize));
        };
        finish(keys.client, clientRandom_, serverRandom_);
        finish(keys.server, serverRandom_, clientRandom_);
        return;
    }

    // Both sides use the same seed order here and differ by label, while the SSL 3.0 branch swaps
    // the randoms instead.
    const auto derive = [&](ByteView secret, std::string_view label, size_t length) {
        DigestValue derived(length);
        PRF(secret, label, {clientRandom_, serverRandom_}, derived);
        return derived;
    };
    keys.client.writeKey.assign(derive(keys.client.writeKey, "client write key", keyLength));
    keys.server.writeKey.assign(derive(keys.server.writeKey, "server write key", keyLength));
    // One output serves both sides: with 8-byte IVs it is 16 bytes long, the first 8 for the
    // client.
    const DigestValue ivs = derive({}, "IV block", 2 * spec_.ivSize);
    ByteView block = ivs;
    splitOff(block, spec_.ivSize, keys.client.writeIV, keys.server.writeIV);
}

RecordProtection KeyDerivation::makeWriteProtection(const KeyBlock& keys, bool isServer, bool encryptThenMac) const {
    ZEL_TRACE_FUNCTION("UpdateWriteKey");
    // Each side writes with its own secrets and reads with the other's, so `makeReadProtection`
    // has the choice reversed.
    return makeProtection(isServer ? keys.server : keys.client, CipherDirection::Encrypt, encryptThenMac);
}

RecordProtection KeyDerivation::makeReadProtection(const KeyBlock& keys, bool isServer, bool encryptThenMac) const {
    ZEL_TRACE_FUNCTION("UpdateReadKey");
    return makeProtection(isServer ? keys.client : keys.server, CipherDirection::Decrypt, encryptThenMac);
}

RecordProtection KeyDerivation::makeProtection(const KeyBlock::Side& side, CipherDirection direction,
                                               bool encryptThenMac) const {
    // An MD5 MAC is refused from TLS 1.2 on, by an exception and not a `Result`, when the
    // protection is made rather than when the keys are derived.
    if (spec_.macAlgorithm == MacAlgorithm::Md5 && version_.atLeast(Protocol::Tls12)) {
        const bool writing = direction == CipherDirection::Encrypt;
        throw ZELException(PlatformError::InvalidParameter,
                           writing ? "shp->writeCipherSpec.Hash_Size" : "shp->readCipherSpec.Hash_Size");
    }
    return RecordProtection(factory_, version_, spec_, direction, {side.macSecret, side.writeKey, side.writeIV},
                            encryptThenMac);
}

DigestValue KeyDerivation::MakeFinishMessage(ByteView masterSecret, ByteView transcript, bool fromServer,
                                             KeyBlock* keys) const {
    ZEL_TRACE_FUNCTION(version_.atLeast(Protocol::Tls12)   ? "TLSV12Protocol::MakeFinishMessage"
                       : version_.atLeast(Protocol::Tls10) ? "TLSV10Protocol::MakeFinishMessage"
                                                           : "MakeFinishMessage");
    if (version_.level == Protocol::Ssl3)
        return ssl3HandshakeHashes(factory_, masterSecret, transcript, fromServer ? "SRVR" : "CLNT");
    DigestValue verifyData(kVerifyDataLength);
    const std::string_view label = fromServer ? "server finished" : "client finished";
    const DigestValue hash = keys ? sessionHash(transcript, *keys) : sessionHash(transcript);
    // Below TLS 1.2 a block has no `prf`, so `masterSecret` keys the function while the running
    // hash is still used. With a `prf`, `masterSecret` is not read at all.
    if (keys && keys->prf) {
        tls12Prf(*keys->prf, label, {hash}, verifyData);
    } else {
        PRF(masterSecret, label, {hash}, verifyData);
    }
    return verifyData;
}

DigestValue ssl3HandshakeHashes(const ZELKRYCompositeAlgorithmFactory& factory, ByteView masterSecret,
                                ByteView transcript, std::string_view sender) {
    DigestValue both(digestSize(HashAlgorithm::Md5Sha1));
    uint8_t* next = both.data();
    for (const HashAlgorithm hash : {HashAlgorithm::Md5, HashAlgorithm::Sha1}) {
        Digest digest(factory, hash);
        const DigestValue inner = digest.compute({transcript, asBytes(sender), masterSecret, ssl3InnerPad(hash)});
        // The inner digest is hashed again behind the master secret and the outer pad. `next`
        // moves on by each result, so MD5 fills bytes 0 to 15 and SHA-1 bytes 16 to 35.
        next = copyBytes(digest.compute({masterSecret, ssl3OuterPad(hash), inner}), next);
    }
    return both;
}

}  // namespace zel
