// zel_validate_certificate_chain and the validation callback.

#include <gmock/gmock.h>

#include "environment/chain_entries.h"
#include "platform/base/clock.h"
#include "support/connection_pair.h"

namespace zel::test {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;

int validate(const Socket& socket, ByteView chain) {
    return zel_validate_certificate_chain(socket, chain.data(), static_cast<unsigned>(chain.size()));
}

// Joins the entries without a length in front of the whole list. recordCall() strips that length,
// so its result can be compared with this one.
Bytes entriesOf(std::initializer_list<ByteView> certificates) {
    Bytes entries;
    for (const ByteView der : certificates) appendChainEntry(entries, der);
    return entries;
}

// Works on a copy, so the list that it extends can be used again by other cases.
Bytes followedBy(Bytes bytes, const Bytes& more) {
    append(bytes, more);
    return bytes;
}

/// A certificate whose RSA modulus, which is no real one, has this many bytes.
Bytes withModulusOf(size_t size) {
    const Identity& identity = sharedIdentity();
    der::Writer key;
    // The zero byte is the count of unused bits that opens the content of a BIT STRING. In 0xC1
    // the top bit is set, so a modulus of 1024 such bytes has exactly 8192 bits.
    key.writeEncoded(Bytes{0}).nest(der::kSequence,
                                    [&] { key.writeBigInteger(Bytes(size, 0xC1)).writeInteger(65537); });

    der::Reader parts = der::Reader::open(identity.certificate);
    der::Writer out;
    const auto copySignedFields = [&] {
        // Goes through the signed part field by field and copies each as it is encoded, except the
        // public key, which is recognised by comparing its whole encoding.
        for (der::Reader fields = parts.enter(); !fields.atEnd();) {
            const der::Element field = fields.read();
            if (sameBytes(field.encoding, identity.parsed()->subjectPublicKeyInfo())) {
                // The algorithm identifier is kept and only the key bits are replaced, so the
                // certificate still parses as one with an RSA key.
                const ByteView algorithm = der::Reader(field.content).read().encoding;
                out.nest(der::kSequence, [&] { out.writeEncoded(algorithm).write(der::kBitString, key.view()); });
            } else {
                out.writeEncoded(field.encoding);
            }
        }
    };
    out.nest(der::kSequence, [&] {
        // Entering the signed part moves the outer reader past it, so this call has to come before
        // the loop that copies what follows. The old signature is copied too and no longer fits
        // the changed contents.
        out.nest(der::kSequence, copySignedFields);
        while (!parts.atEnd()) out.writeEncoded(parts.read().encoding);
    });
    return out.bytes();
}

TEST(ChainValidation, GivesTheSameVerdictWithAndWithoutTheStatusCache) {
    const Identity& root = sharedRoot();
    const Identity ca = root.issueCa();
    const Bytes leaf = root.issue().certificate;
    const Identity deep = ca.issue();
    const Bytes good = entriesOf({leaf});

    struct Case {
        const char* name;
        Bytes chain;
        int status;
        int lastError;
    };
    // The two large keys are extra certificates beside a leaf that validates without them. At 1024
    // bytes the spare one is ignored, at 1025 the whole chain is refused, so sizes are checked
    // even off the path. Input that cannot be parsed, or has too large a key, leaves the last
    // validation error at 0.
    const Case cases[] = {
        {"list", good, ZEL_OK, 0},
        {"bare certificate", leaf, ZEL_OK, 0},
        {"intermediate from the peer", deep.chainEntries(), ZEL_OK, 0},
        {"intermediate missing", entriesOf({deep.certificate}), ZEL_ERROR_CERT_VALIDATION, 575010},
        {"foreign root", makeRoot().issue().chainEntries(), ZEL_ERROR_CERT_VALIDATION, 575010},
        {"expired", root.issue({.notBefore = -2h, .notAfter = -1h}).chainEntries(), ZEL_ERROR_BAD_DATE, 575018},
        {"largest key", entriesOf({leaf, withModulusOf(1024)}), ZEL_OK, 0},
        {"key too large", entriesOf({leaf, withModulusOf(1025)}), ZEL_ERROR_INVALID_KEYSIZE, 0},
        {"empty", {}, ZEL_INVALID_PARAMETER, 0},
        {"two bytes", {0, 0}, ZEL_ERROR_UNKNOWN_ERROR, 0},
        {"entry cut", {good.begin(), good.end() - 1}, ZEL_ERROR_UNKNOWN_ERROR, 0},
        {"byte left over", followedBy(good, {0}), ZEL_ERROR_UNKNOWN_ERROR, 0},
        {"no certificate", entriesOf({Bytes{5, 0}}), ZEL_ERROR_ASN, 0},
    };
    // With size 0 each call has to validate anew, with 100 a repeated chain may be answered from
    // the cache.
    for (const int cacheSize : {0, 100}) {
        Environment environment;
        environment.client().set(ZEL_VALIDATION_STATUS_CACHE_SIZE, cacheSize);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const Socket socket(environment);
            EXPECT_EQ(validate(socket, c.chain), c.status);
            EXPECT_EQ(zel_get_last_validation_error(socket), c.lastError);
            // The second call uses a new socket but the same environment, which is where a cached
            // verdict would be found. It must match the first.
            EXPECT_EQ(validate(Socket(environment), c.chain), c.status);
        }
        // These functions take a socket, so the handle of an environment is refused even though it
        // is a valid handle.
        EXPECT_EQ(zel_validate_certificate_chain(environment, good.data(), 3), ZEL_INVALID_HANDLE);
        EXPECT_EQ(zel_validate_certificate_chain(Socket(environment), nullptr, 3), ZEL_INVALID_PARAMETER);
        EXPECT_EQ(zel_get_last_validation_error(environment), ZEL_INVALID_HANDLE);
    }
}

// Trusting an intermediate does not make it the end of a path: with its root absent the chain
// fails. An expired root gives the same status as a missing one and not ZEL_ERROR_BAD_DATE. Where
// the root is present, a stored intermediate fills the gap left by a peer that sends just its
// leaf.
TEST(ChainValidation, OnlyASelfSignedCertificateOfTheStoreIsAnAnchor) {
    const Identity ca = sharedRoot().issueCa();
    const Identity expiredRoot = makeRoot({.notBefore = -2h, .notAfter = -1h});
    Environment without, with;
    without.store(TestStore().trust(ca).trust(expiredRoot));
    with.store(TestStore().trust(ca).trust(sharedRoot()));

    EXPECT_EQ(validate(Socket(without), ca.issue().chainEntries()), ZEL_ERROR_CERT_VALIDATION);
    EXPECT_EQ(validate(Socket(without), expiredRoot.issue().chainEntries()), ZEL_ERROR_CERT_VALIDATION);
    EXPECT_EQ(validate(Socket(with), ca.issue().certificate), ZEL_OK);
}

TEST(ChainValidation, TheInitialPoliciesAreThoseOfTheNamedCertificate) {
    // Issues a certificate with one policy in raw DER. The bytes 2A 03 mean 1.2.3, and with "04"
    // as the last one 1.2.4.
    const auto under = [](const std::string& arc) {
        return sharedRoot().issue({.extensions = {{"2.5.29.32", "DER:30:06:30:04:06:02:2A:" + arc}}});
    };
    Environment environment;
    // The option names a certificate by its label, and the policies of that certificate, here
    // 1.2.3, become the accepted set. A chain under 1.2.4 fails although its root is trusted.
    environment.store(TestStore().trust(sharedRoot()).trust(under("03"), "policy"));
    const Socket socket(environment.set(ZEL_VALIDATION_USER_INITIAL_POLICY_SET, "policy"));
    EXPECT_EQ(validate(socket, under("03").chainEntries()), ZEL_OK);
    EXPECT_EQ(validate(socket, under("04").chainEntries()), ZEL_ERROR_CERT_VALIDATION);
}

TEST(StatusCache, AnswersForItsLifetimeAndItsRoleOnly) {
    // The leaf may serve but not act as a client, so the same bytes are good for the client's
    // check and bad for the server's.
    const Bytes chain = sharedRoot().issue({.extensions = {{"extendedKeyUsage", "serverAuth"}}}).chainEntries();
    // With a lifetime of 3600 the client's second check is the one hit. The server's check between
    // them must not use the client's verdict. With 0 an entry is never fresh enough and nothing is
    // hit.
    for (const auto& [lifetime, counts] : {std::pair{3600, "read_hit: 1,"}, {0, "read_hit: 0,"}}) {
        Environment environment;
        environment.client().set(ZEL_VALIDATE_EXTENDEDKEYUSAGE_ENABLE).set(ZEL_VALIDATION_STATUS_CACHE_SIZE, 100);
        environment.set(ZEL_VALIDATION_STATUS_CACHE_ENTRY_LIFETIME, lifetime);
        Socket client(environment), server(environment);
        server.set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH);

        EXPECT_EQ(validate(client, chain), ZEL_OK);
        EXPECT_EQ(validate(server, chain), ZEL_ERROR_CERT_VALIDATION);
        EXPECT_EQ(validate(client, chain), ZEL_OK);
        EXPECT_THAT(environment.get(ZEL_VALSTATUSCACHE_STATS), HasSubstr(counts));
    }
}

TEST(StatusCache, ForgetsAnAcceptanceOnceACertificateOfItsPathHasExpired) {
    const CertificateSpec shortLived{.key = KeyKind::P256, .notAfter = 2s};
    // In the first chain the leaf runs out, in the second the CA above a leaf that lives longer.
    // The cache has to heed the earliest end on the path, not just the leaf's.
    const Bytes chains[] = {sharedRoot().issue(shortLived).chainEntries(),
                            sharedRoot().issueCa(shortLived).issue({.key = KeyKind::P256}).chainEntries()};
    Environment environment;
    environment.client().set(ZEL_VALIDATION_STATUS_CACHE_SIZE, 100);
    const Socket socket(environment);
    for (const Bytes& chain : chains) {
        EXPECT_EQ(validate(socket, chain), ZEL_OK);
        EXPECT_EQ(validate(socket, chain), ZEL_OK);
    }
    // One hit for each chain shows that both acceptances really were in the cache before the wait.
    EXPECT_THAT(environment.get(ZEL_VALSTATUSCACHE_STATS), HasSubstr("read_hit: 2,"));

    // Certificate times count whole seconds, so a lifetime of 2 s is given more than one extra
    // second before the chains are expected to have expired.
    sleepMilliseconds(3100);
    for (const Bytes& chain : chains) EXPECT_EQ(validate(socket, chain), ZEL_ERROR_BAD_DATE);
}

struct Call {
    Bytes entries;
    int status;
};
// The callback is a plain function without a context argument, so what it saw and what it shall
// answer are kept in globals. They carry over between tests until installCallback() resets them.
std::optional<Call> lastCall;
int answer;

int recordCall(const unsigned char* list, int status) {
    // The list begins with its own length, which is read and then skipped. The entries are copied,
    // so the test can look at them after the callback has returned.
    lastCall = {toBytes({list + kCertificateLengthSize, readBigEndian({list, kCertificateLengthSize})}), status};
    return answer;
}

// Starts a test with no call recorded and with the answer 0, which accepts. A test that wants a
// refusal sets answer to 1 afterwards.
void installCallback(Environment& environment, int mode, int certificates) {
    zel_cert_validation_callback callback{recordCall, mode, certificates};
    environment.set(ZEL_CERT_VALIDATION_CALLBACK, &callback);
    lastCall.reset();
    answer = 0;
}

TEST(ValidationCallback, IsShownTheCertificatesThatItAskedFor) {
    const Identity ca = sharedRoot().issueCa();
    const Identity leaf = ca.issue();
    // An unrelated root stands between the leaf and its issuer. It shows up in the list as
    // received, but must be missing from the path as built.
    const Bytes sent = entriesOf({leaf.certificate, makeRoot().certificate, ca.certificate});
    const std::pair<int, Bytes> cases[] = {
        {ZEL_CERTIFICATES_AS_RECEIVED, sent},
        {ZEL_CERTIFICATES_AS_BUILT, leaf.chainEntries()},
        {ZEL_CERTIFICATES_PEER_ONLY, entriesOf({leaf.certificate})},
    };
    for (const auto& [certificates, shown] : cases) {
        Environment environment;
        installCallback(environment.client(), ZEL_VALIDATION_SUPPLEMENT, certificates);
        EXPECT_EQ(validate(Socket(environment), sent), ZEL_OK);
        EXPECT_TRUE(lastCall && lastCall->entries == shown && lastCall->status == 0) << certificates;
        // The callback has the last word even over a chain that the library accepted.
        answer = 1;
        EXPECT_EQ(validate(Socket(environment), sent), ZEL_ERROR_NO_CERTIFICATE);
    }
}

TEST(ValidationCallback, OverrulesAnUnknownCriticalExtensionButNotAForeignRoot) {
    const CertificateSpec odd{.extensions = {{"1.2.3.4", "critical,DER:05:00"}}};
    Environment environment;
    installCallback(environment.client(), ZEL_VALIDATION_SUPPLEMENT, ZEL_CERTIFICATES_AS_BUILT);
    const Socket socket(environment);

    // The root is not in the store, so validation fails for good and the callback is not even
    // asked.
    EXPECT_EQ(validate(socket, makeRoot().issue(odd).chainEntries()), ZEL_ERROR_CERT_VALIDATION);
    EXPECT_FALSE(lastCall);
    // Here the unknown critical extension is the sole objection. The callback is told of it and
    // may accept, yet the last validation error still names it afterwards.
    EXPECT_EQ(validate(socket, sharedRoot().issue(odd).chainEntries()), ZEL_OK);
    EXPECT_EQ(lastCall.value().status, ZELVAL_ERROR_UNKNOWN_CRIT_XTNS);
    EXPECT_EQ(zel_get_last_validation_error(socket), ZELVAL_ERROR_UNKNOWN_CRIT_XTNS);
}

TEST(ValidationCallback, MayTakeTheLibrarysPlaceInAHandshake) {
    // The server's root is unknown to the clients, so without the callback the handshake would
    // fail. In override mode the library has no verdict to show and passes ZEL_VALIDATION_OVERRIDE
    // as the status.
    const Identity stranger = makeRoot().issue();
    for (const Protocol version : {Protocol::Tls12, Protocol::Tls13}) {
        Environment clients, servers;
        installCallback(clients.client().only(version), ZEL_VALIDATION_OVERRIDE, ZEL_CERTIFICATES_AS_RECEIVED);
        servers.server(stranger).only(version);

        EXPECT_EQ(ConnectionPair(clients, servers).handshake(), kSuccess);
        EXPECT_TRUE(lastCall && lastCall->entries == stranger.chainEntries() &&
                    lastCall->status == ZEL_VALIDATION_OVERRIDE);
        answer = 1;
        EXPECT_EQ(ConnectionPair(clients, servers).handshake().client, ZEL_ERROR_BAD_CERT);
    }
}

// The server sends a complete chain in both handshakes. With truncation the client drops the
// intermediate and has to find it in its own store, so the outcome depends on that store alone.
TEST(ChainValidation, TruncationIgnoresThePeersIntermediates) {
    const Identity ca = sharedRoot().issueCa();
    Environment servers, without, with;
    servers.server(ca.issue()).only(Protocol::Tls12);
    without.client().only(Protocol::Tls12).set(ZEL_TRUNCATE_PEER_CERTCHAIN);
    with.store(TestStore().trust(sharedRoot()).trust(ca)).only(Protocol::Tls12).set(ZEL_TRUNCATE_PEER_CERTCHAIN);
    EXPECT_EQ(ConnectionPair(without, servers).handshake().client, ZEL_ERROR_BAD_CERT);
    EXPECT_EQ(ConnectionPair(with, servers).handshake(), kSuccess);
}

}  // namespace
}  // namespace zel::test
