#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/base/exception.h"
#include "platform/base/password.h"
#include "platform/keystore/key_store.h"

// PKCS #11 drivers and their tokens. Any number of threads may use these objects at once, and any number of
// connections may be made to one driver.
namespace zel {

namespace pkcs11 {
class Module;
class Slot;
}  // namespace pkcs11

enum class TokenError : int {
    Failed = 577002,
    DriverNotLoaded = 577003,
    LoginNeeded = 577007,
    Absent = 577008,
    /// The session or the object is gone, as after the token was taken out and put back.
    Stale = 577009,
    WrongPassword = 577014,
    DeviceFailed = 577016,
};

class ZELPKCS11Exception : public ZELException {
public:
    ZELPKCS11Exception(TokenError code, std::string message,
                       std::source_location where = std::source_location::current())
        : ZELException(static_cast<int>(code), std::move(message), where) {}

    TokenError reason() const noexcept { return static_cast<TokenError>(getError()); }
    const char* getClassName() const noexcept override { return "ZELPKCS11Exception"; }
};

struct TokenOptions {
    /// Decrypt a premaster secret without the token judging its padding, or else hide the token's verdict.
    bool rsaSafeGuard = true;
    /// Have the token hash what it signs, where it has a mechanism for both.
    bool mechDirect = false;
    /// Ask a token for its description only once.
    bool forceCache = false;
};

/// The work that tokens take over from the software provider.
struct AcceleratorMode {
    bool symmetricCipher = false;  ///< AES-GCM, AES-CBC and triple DES.
    bool digest = false;           ///< Plain digests; HMAC stays in software.
    bool randomData = false;
    bool publicKeyGeneration = false;  ///< Ephemeral keys on the NIST curves, and agreement with them.
};

using SlotId = unsigned long;

/// Whatever token is in one slot of a driver. A copy shares the login.
class Token {
public:
    explicit Token(std::shared_ptr<pkcs11::Slot> slot) : slot_(std::move(slot)) {}

    /// Whether there is a token, and it is initialised.
    bool isUsable() const;
    std::string label() const;
    /// The password is checked even if another connection to the driver has logged in already.
    void login(const ZELPasswordEncryptor& password) const;

    /// The certificates, with and without a private key. The keys work on the token, which they keep open. Throws
    /// `TokenError::LoginNeeded` and `TokenError::Absent`.
    ZELDataStore items(const ZELKRYCompositeAlgorithmFactory& factory) const;

    /// Null if `mode` asks for nothing. Each algorithm goes to the first token that has it.
    static std::shared_ptr<const CryptoAccelerator> accelerator(std::span<const Token> tokens, AcceleratorMode mode);

private:
    std::shared_ptr<pkcs11::Slot> slot_;
};

/// One connection to a driver. The logins made through it count for it alone.
class ZELPKCS11Manager {
public:
    struct Description {
        std::string version;
        std::string library;
        std::string manufacturer;
    };

    /// Throws `TokenError::DriverNotLoaded` if `path` is no driver.
    static std::unique_ptr<ZELPKCS11Manager> connectPKCS11(const std::string& path, TokenOptions options);

    Description describe() const;
    /// The empty ones too.
    std::vector<SlotId> slots() const;
    /// Does not reach for the token yet.
    Token openToken(SlotId slot);

private:
    ZELPKCS11Manager(std::shared_ptr<pkcs11::Module> module, TokenOptions options)
        : module_(std::move(module)), options_(options) {}

    const std::shared_ptr<pkcs11::Module> module_;
    const TokenOptions options_;
    std::mutex mutex_;
    std::map<SlotId, Token> tokens_;
};

}  // namespace zel
