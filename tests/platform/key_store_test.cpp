/*
 * Opens PKCS#12 stores made by openssl, keytool and the project's own tool, and compares what they
 * hold with what went in. Commands run through the shell and exchange files under temporary paths;
 * open then reads a store back and contentOf reduces it to a list of labels that a test can match.
 * Other tests damage a store octet by octet, or give the tool keys that do not fit their
 * certificates, and check how it fails. The openssl and keytool programs must be on the path.
 */
#include <gmock/gmock.h>

#include <cstdlib>

#include "platform/crypto/post_quantum/ml_dsa.h"
#include "platform/helpers.h"
#include "support/pki.h"
#include "support/temp_dir.h"

namespace zel::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::UnorderedElementsAre;

ZELDataStore open(const std::string& path, std::string_view password = kStorePassword) {
    return ZELDataStore::fromFile(defaultAlgorithmFactory(), path, asBytes(password));
}

/// What a shell command printed.
std::string run(const std::string& command, bool shouldSucceed = true) {
    // The parentheses put the whole command in a subshell, so the redirection catches the output
    // and errors of all its parts. The output is returned after a failure too, which lets a caller
    // check the message.
    const std::string output = temporaryPath();
    const int status = std::system(concat("(", command, ") >", output, " 2>&1").c_str());
    EXPECT_EQ(status == 0, shouldSucceed) << command << '\n' << readFile(output);
    return readFile(output);
}

/// The labels; "+" marks a key that fits its certificate, and "*" the default one.
std::vector<std::string> contentOf(const ZELDataStore& store) {
    std::vector<std::string> labels;
    for (const ZELKeyCertItem& item : store.keys) {
        // Compares the private key with the certificate's public key and so does not rely on how
        // the store paired them.
        const bool fits = item.privateKey->matches(*item.certificate->publicKey());
        labels.push_back(concat(item.label, fits ? "+" : "?", item.isDefault ? "*" : ""));
    }
    // Certificates without a key follow the keys, an order that the ElementsAre checks below
    // depend on.
    for (const ZELCertItem& item : store.certificates) labels.push_back(item.label);
    return labels;
}

constexpr char kRootLabel[] = "CN=Test Root,O=zelssl";

TEST(KeyStore, OpensWhatOpensslWrites) {
    const Identity& identity = sharedIdentity();
    // Each row has the export options, the password and the expected first label. Without -name
    // the subject serves as the label, and -nokeys leaves the certificate without a key, so its
    // label has no mark.
    const std::tuple<const char*, const char*, const char*> kCases[] = {
        {"-name sérver", kStorePassword, "sérver+"},
        {"-legacy", kStorePassword, "CN=localhost+"},
        {"-nokeys", kStorePassword, "CN=localhost"},
        {"-nomac -certpbe AES-128-CBC", "pässword", "CN=localhost+"},
        {"-keypbe NONE -certpbe NONE", kStorePassword, "CN=localhost+"},
        {"-legacy", "", "CN=localhost+"},
    };
    for (const auto& [options, password, label] : kCases) {
        SCOPED_TRACE(options);
        const std::string path = temporaryPath();
        run(concat("openssl pkcs12 -export ", options, " -in ", identity.chainFile(), " -inkey ", identity.keyFile(),
                   " -passout 'pass:", password, "' -out ", path));
        // The chain file also brings the root, which is why its label follows in every case.
        EXPECT_THAT(contentOf(open(path, password)), ElementsAre(label, kRootLabel));
        // With -nomac there is no checksum to tell a wrong password, and with both NONE options
        // nothing is encrypted but the MAC remains. The code must be the same either way.
        EXPECT_EQ(errorOf([&] { open(path, "wrong"); }), PlatformError::Pkcs12BadPassword);
    }
}

TEST(KeyStore, OpensWhatKeytoolWrites) {
    const std::string ours =
        TestStore().addKey("rsa", sharedIdentity()).addKey("dsa", sharedIdentity(KeyKind::Dsa2048)).file();
    const std::string path = temporaryPath(".p12");
    // Starts with a space because it is appended to each command. With -noprompt, keytool does not
    // ask whether to trust the imported certificate.
    const std::string target =
        concat(" -noprompt -storetype PKCS12 -storepass '", kStorePassword, "' -keystore ", path);
    run("keytool -genkeypair -alias ec -keyalg EC -dname CN=ec" + target);
    // The import merges into the store that the command before has made, so keys from both end up
    // in one file.
    run(concat("keytool -importkeystore -srckeystore ", ours, " -srcstorepass '", kStorePassword, "'", target));
    run("keytool -importcert -alias other -file " + makeRoot({.key = KeyKind::P256}).certificateFile() + target);
    EXPECT_THAT(contentOf(open(path)), UnorderedElementsAre("ec+", "rsa+*", "dsa+*", kRootLabel, "other"));
}

TEST(KeyStore, PairsByPublicKeyWhenTheIdentifiersDoNot) {
    const Identity& identity = sharedIdentity();
    const std::string path = temporaryPath();
    // Without a MAC and without encryption the attributes lie in the file as plain octets and can
    // be edited in place.
    run(concat("openssl pkcs12 -export -nomac -keypbe NONE -certpbe NONE -passout pass: -in ", identity.chainFile(),
               " -inkey ", identity.keyFile(), " -out ", path));
    std::string bytes = readFile(path);
    const Bytes localKeyId = fromHex("2a864886f70d010915");
    // The last octet of the identifier changes from 21 to 99, which makes the attribute an unknown
    // one and leaves all lengths intact. Every search starts from the front again and ends because
    // an edited place no longer matches.
    for (size_t at; (at = bytes.find(asText(localKeyId))) != std::string::npos;) bytes[at + localKeyId.size() - 1] = 99;
    EXPECT_THAT(contentOf(open(writeTemporaryFile(asBytes(bytes)))), ElementsAre("CN=localhost+", kRootLabel));
}

TEST(KeyStore, DamageGivesAClearCode) {
    EXPECT_EQ(errorOf([] { open(temporaryPath()); }), PlatformError::StoreNotFound);
    // A directory exists but cannot be read as a store, and it gives the same code as a missing
    // file.
    EXPECT_EQ(errorOf([] { open("/"); }), PlatformError::StoreNotFound);
    EXPECT_EQ(errorOf([] { open(sharedRoot().certificateFile()); }), PlatformError::StoreMalformed);

    const Bytes good = TestStore().addKeyAlone("key", sharedIdentity(KeyKind::P256)).bytes();
    const auto errorFor = [](ByteView bytes) {
        return errorOf([&] { ZELDataStore::fromBytes(defaultAlgorithmFactory(), bytes, asBytes(kStorePassword)); });
    };
    size_t unnoticed = 0;
    for (size_t i = 0; i < good.size(); ++i) {
        EXPECT_EQ(errorFor(ByteView(good).first(i)), PlatformError::StoreMalformed);
        Bytes garbled = good;
        // XOR with a nonzero value changes every octet, whatever it was.
        garbled[i] ^= 0x41;
        // A broken MAC looks the same as a wrong password.
        const PlatformError error = errorFor(garbled);
        EXPECT_THAT(error, testing::AnyOf(PlatformError::StoreMalformed, PlatformError::Pkcs12BadPassword, kNoError));
        if (error == kNoError) ++unnoticed;
    }
    EXPECT_LE(unnoticed, 2U) << "only the version and the NULL of the MAC's algorithm have no effect";
}

TEST(KeyStoreTool, PacksAndListsAStoreThatOthersCanRead) {
    const Identity &rsa = sharedIdentity(), &ec = sharedIdentity(KeyKind::P256);
    // The password travels in the environment. ZELSSL_KEYSTORE_TOOL must be a string literal,
    // since it is joined to its neighbour by the compiler.
    const std::string tool = concat("ZEL_KEYRING_PW='", kStorePassword, "' " ZELSSL_KEYSTORE_TOOL);
    const std::string path = temporaryPath(), dh = temporaryPath();
    const std::string psk = "sixteen byte key";
    run("openssl genpkey -genparam -algorithm DH -pkeyopt group:ffdhe2048 -out " + dh);
    const std::string create =
        concat(tool, " create ", path, " --key one ", rsa.keyFile(), ' ', rsa.chainFile(), " --default-key twö ",
               ec.keyFile(), ' ', ec.chainFile(), " --cert root ", sharedRoot().certificateFile(), " --dh group ", dh,
               " --psk shared ", writeTemporaryFile(asBytes(psk)));
    run(create);

    // One file serves both readers: the tool's --stash option and openssl's file: source, which
    // takes the first line as the password.
    const std::string stash = writeTemporaryFile(asBytes(concat(kStorePassword, '\n')));
    // Both chains contain the root, yet it appears once under its subject; the second entry comes
    // from --cert with its own label. The command has no password in its environment, so the stash
    // must supply it.
    EXPECT_EQ(run(concat(ZELSSL_KEYSTORE_TOOL " list ", path, " --stash ", stash)),
              "key\tone\tCN=localhost\n"
              "default-key\ttwö\tCN=localhost\n"
              "cert\tCN=Test Root,O=zelssl\tCN=Test Root,O=zelssl\n"
              "cert\troot\tCN=Test Root,O=zelssl\n"
              "dh\tgroup\t2048 bits\n"
              "psk\tshared\t16 bytes\n");
    const ZELDataStore store = open(path);
    EXPECT_EQ(asText(store.findSecret(SecretKind::PreSharedKey, "shared")->value), psk);
    // A secret is found by kind and label together, so the label of the pre-shared key finds no DH
    // parameters.
    EXPECT_EQ(store.findSecret(SecretKind::DhParameters, "shared"), nullptr);
    EXPECT_THAT(readFile(path), testing::Not(HasSubstr(psk)));
    // -nodes makes openssl print the keys unencrypted, so the text of the original key file must
    // appear in its output.
    EXPECT_THAT(run(concat("openssl pkcs12 -nodes -passin file:", stash, " -in ", path)),
                HasSubstr(readFile(ec.keyFile())));

    // The second run meets the store of the first and must fail without replacing it.
    EXPECT_THAT(run(create, false), HasSubstr("exists"));
    EXPECT_THAT(run(concat(tool, " create ", temporaryPath(), " --key k ", rsa.keyFile(), ' ', ec.chainFile()), false),
                HasSubstr("is not the key"));
}

TEST(KeyStoreTool, TakesMlDsaKeysInAllThreeForms) {
    const Bytes seed(mldsa::kSeedSize, 1), otherSeed(mldsa::kSeedSize, 2);
    const SecretBytes expanded = mldsa::expandSeed(seed);
    // The three forms differ in the tag inside the key: [0] for the seed, an OCTET STRING for the
    // expanded key, and a SEQUENCE of both.
    const auto one = [](der::Tag tag, ByteView value) { return mlDsaKeyInfo(der::Writer().write(tag, value).view()); };
    const auto both = [&](ByteView stated) {
        return one(der::kSequence, der::Writer().writeOctets(stated).writeOctets(expanded).view());
    };
    // The certificate belongs to the first seed. Below, pack changes the private key alone, so a
    // key from another seed no longer fits.
    Identity identity = sharedRoot().issue({.privateKey = one(der::implicitTag(0), seed)});
    const auto pack = [&](const Bytes& key, bool isGood) {
        identity.privateKey = key;
        const std::string path = temporaryPath();
        run(concat("ZEL_KEYRING_PW='", kStorePassword, "' " ZELSSL_KEYSTORE_TOOL " create ", path, " --key k ",
                   identity.keyFile(), ' ', identity.chainFile()),
            isGood);
        return path;
    };

    for (const Bytes& key : {one(der::implicitTag(0), seed), one(der::kOctetString, expanded), both(seed)}) {
        // The seed is also the message here. Verifying with the key derived from the expanded form
        // shows that all three forms lead to the same key pair.
        const Bytes signature = open(pack(key, true)).keys.at(0).privateKey->sign(kMlDsaSignature, seed);
        EXPECT_TRUE(mldsa::verify(mldsa::publicKeyOf(expanded), seed, signature));
    }
    // In order: a seed that does not fit the certificate, a seed that is too short, a seed where
    // the expanded key belongs, a seed and an expanded key that disagree, and a seed without any
    // DER around it.
    for (const Bytes& key : {one(der::implicitTag(0), otherSeed), one(der::implicitTag(0), Bytes(31)),
                             one(der::kOctetString, seed), both(otherSeed), mlDsaKeyInfo(seed)}) {
        pack(key, false);
    }
}

}  // namespace
}  // namespace zel::test
