/*
 * Packs PEM files into a new PKCS #12 key store, or prints what a store holds. The command line is
 * consumed word by word through one `Arguments` cursor, which is handed on by reference so that
 * each function continues where the last one stopped. The password comes before the items, so
 * `--stash` must directly follow the store's name. Items gather in a `KeyStoreWriter` and reach
 * the disk in a single write at the end, so a bad item leaves no file behind. Problems travel as
 * exceptions to `run`, which turns them into an exit status.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <span>
#include <stdexcept>

#include "platform/base/password.h"
#include "platform/base/text.h"
#include "platform/crypto/key_agreement.h"
#include "platform/keystore/key_store_writer.h"
#include "platform/keystore/pem.h"

namespace zel {
namespace {

// The options named here are matched as literals in `takePassword` and `addItem`, so a change to
// one needs the other.
constexpr std::string_view kUsage = R"(usage: zelssl-keystore create STORE [--stash FILE] ITEM...
       zelssl-keystore list STORE [--stash FILE]

Packs PEM files into a new PKCS #12 key store, or lists one. The password is the first line
of the stash file, or else the value of ZEL_KEYRING_PW.

Items:
  --key LABEL KEY CERTS          a private key; CERTS holds its certificate, then any issuers
  --default-key LABEL KEY CERTS  the same, marked as the default key
  --cert LABEL CERTS             certificates; the label goes to the first
  --dh LABEL FILE                DH parameters (the library looks for "defaultDhParams")
  --dss LABEL FILE               DSA parameters ("defaultDssParams")
  --psk LABEL FILE               a pre-shared key: the bytes of the file ("defaultPsk")

Every certificate in a store is trusted.
)";

// Deliberately outside the `std::exception` family: `run` answers it with the usage text instead
// of a message.
struct UsageError {};

// A cursor over words it does not own; they must outlive it, as those of `main` do.
class Arguments {
public:
    explicit Arguments(std::span<char* const> words) : words_(words) {}

    bool empty() const { return words_.empty(); }
    // Leaves the word in place when it does not match, and is false at the end, so optional words
    // can be tried freely.
    bool takeIf(std::string_view word) {
        if (empty() || word != words_.front()) return false;
        take();
        return true;
    }
    // Running out of words is a usage error here, which spares the callers a check: `--cert ca`
    // without a file fails at its third `take`.
    std::string take() {
        if (empty()) throw UsageError();
        const char* word = words_.front();
        words_ = words_.subspan(1);
        return word;
    }

private:
    std::span<char* const> words_;
};

[[noreturn]] void fail(const std::string& path, std::string_view problem) {
    throw std::runtime_error(concat(path, ": ", problem));
}

// The bytes are kept exactly, so a newline at the end of a pre-shared key file becomes part of the
// key.
SecretBytes readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) fail(path, std::strerror(errno));
    SecretBytes content(std::istreambuf_iterator<char>(file), {});
    if (content.empty()) fail(path, "is empty");
    return content;
}

/// Never replaces a file: it may hold the only copy of a key.
void writeNewFile(const std::string& path, ByteView content) {
    // `O_EXCL` makes the check for an existing file and its creation one step. The mode lets only
    // the owner read the private keys inside.
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    if (file < 0) fail(path, std::strerror(errno));
    const bool written = write(file, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    // `close` stands first so that the descriptor is released even after a failed write; it can
    // also report a write error of its own.
    if (close(file) == 0 && written) return;
    // `O_EXCL` ensures that this call created the file, so removing it loses nothing older, and a
    // second attempt is not blocked by the remains.
    unlink(path.c_str());
    fail(path, "cannot be written");
}

// A stash file takes precedence; the environment is read only without one.
SecretBytes takePassword(Arguments& arguments) {
    if (arguments.takeIf("--stash")) return readStashedPassword(arguments.take()).getPassword();
    const char* password = std::getenv("ZEL_KEYRING_PW");
    if (!password) throw std::runtime_error("no password: give --stash or set ZEL_KEYRING_PW");
    return toSecret(asBytes(password));
}

// Blocks with other labels are skipped, so one file may hold a key and its certificates. The
// result has at least one block, which callers rely on when they use `front()`.
std::vector<PemBlock> readBlocks(const std::string& path, std::string_view label) {
    std::vector<PemBlock> blocks = decodePem(readFile(path));
    std::erase_if(blocks, [label](const PemBlock& block) { return block.label != label; });
    if (blocks.empty()) fail(path, concat("holds no ", label));
    return blocks;
}

// Keeps the order of the file and is never empty, so `front()` is the certificate that the item is
// about.
CertificateChain readCertificates(const std::string& path) {
    CertificateChain certificates;
    for (const PemBlock& block : readBlocks(path, "CERTIFICATE")) {
        certificates.push_back(Certificate::parse(defaultAlgorithmFactory(), block.der));
    }
    return certificates;
}

// Needs at least one certificate, since `subspan(1)` on an empty chain is undefined. A chain of
// one adds nothing.
void addAllButFirst(KeyStoreWriter& store, const CertificateChain& certificates) {
    for (const CertificatePtr& certificate : std::span(certificates).subspan(1)) {
        store.addCertificate({}, certificate->der());
    }
}

void addKey(KeyStoreWriter& store, const std::string& label, const std::string& keyPath,
            const std::string& certificatesPath, bool isDefault) {
    const SecretBytes key = decodePemPrivateKey(readFile(keyPath));
    const CertificateChain certificates = readCertificates(certificatesPath);
    // Checked before anything is added. It also catches a file that lists an issuer ahead of the
    // key's own certificate.
    if (!PrivateKey::fromPrivateKeyInfo(defaultAlgorithmFactory(), key)->matches(*certificates.front()->publicKey())) {
        fail(keyPath, "is not the key of the first certificate in " + certificatesPath);
    }
    store.addKey(label, key, certificates.front()->der(), isDefault);
    addAllButFirst(store, certificates);
}

void addItem(KeyStoreWriter& store, Arguments& arguments) {
    // Separate statements fix the order of the words; as arguments of one call they could be taken
    // in any order.
    const std::string option = arguments.take();
    const std::string label = arguments.take();
    const std::string path = arguments.take();
    if (option == "--key" || option == "--default-key") {
        addKey(store, label, path, arguments.take(), option == "--default-key");
    } else if (option == "--cert") {
        const CertificateChain certificates = readCertificates(path);
        store.addCertificate(label, certificates.front()->der());
        addAllButFirst(store, certificates);
    } else if (option == "--dh") {
        // Only the first matching block is stored. The temporary vector lives until the call ends,
        // so the reference into it holds.
        store.addSecret(label, SecretKind::DhParameters, readBlocks(path, "DH PARAMETERS").front().der);
    } else if (option == "--dss") {
        store.addSecret(label, SecretKind::DssParameters, readBlocks(path, "DSA PARAMETERS").front().der);
    } else if (option == "--psk") {
        store.addSecret(label, SecretKind::PreSharedKey, readFile(path));
    } else {
        throw UsageError();
    }
}

void create(const std::string& path, Arguments& arguments) {
    KeyStoreWriter store(takePassword(arguments));
    // The body runs at least once, so a command without items ends in a usage error instead of an
    // empty store.
    do {
        addItem(store, arguments);
    } while (!arguments.empty());
    writeNewFile(path, store.encode());
}

void printItem(std::string_view kind, std::string_view label, std::string_view detail) {
    std::cout << kind << '\t' << label << '\t' << detail << '\n';
}

void printSecret(const SecretItem& item) {
    // Only the size is shown, so that a listing does not reveal the key.
    if (item.kind == SecretKind::PreSharedKey) return printItem("psk", item.label, concat(item.value.size(), " bytes"));
    // Both kinds of parameters begin with their prime.
    const auto parameters = DhParameters::decode(item.value);
    // Parameters that cannot be decoded are listed as malformed, and the listing goes on.
    printItem(item.kind == SecretKind::DhParameters ? "dh" : "dss", item.label,
              parameters ? concat(parameters->bits(), " bits") : "malformed");
}

void list(const std::string& path, Arguments& arguments) {
    const SecretBytes password = takePassword(arguments);
    // Leftover words are refused before the store is opened.
    if (!arguments.empty()) throw UsageError();
    const ZELDataStore store = ZELDataStore::fromFile(defaultAlgorithmFactory(), path, password);
    for (const ZELKeyCertItem& item : store.keys) {
        printItem(item.isDefault ? "default-key" : "key", item.label, item.certificate->subject().toString());
    }
    for (const ZELCertItem& item : store.certificates) {
        printItem("cert", item.label, item.certificate->subject().toString());
    }
    for (const SecretItem& item : store.secrets) printSecret(item);
}

int run(Arguments arguments) {
    // Tells a wrong command line apart from a failed operation, which gives `EXIT_FAILURE`.
    constexpr int kUsageStatus = 2;
    try {
        if (arguments.takeIf("create")) {
            // The second argument is a reference, so `create` sees the cursor already past the
            // store's name.
            create(arguments.take(), arguments);
        } else if (arguments.takeIf("list")) {
            list(arguments.take(), arguments);
        } else if (arguments.takeIf("--help")) {
            std::cout << kUsage;
        } else {
            throw UsageError();
        }
        return EXIT_SUCCESS;
    } catch (const UsageError&) {
        std::cerr << kUsage;
        return kUsageStatus;
    } catch (const std::exception& failure) {
        std::cerr << "zelssl-keystore: " << failure.what() << '\n';
        return EXIT_FAILURE;
    }
}

}  // namespace
}  // namespace zel

int main(int argc, char** argv) {
    // Skips the program's name. Without further words the span is empty, and `run` prints the
    // usage to the error stream.
    return zel::run(zel::Arguments({argv + 1, argv + argc}));
}
