/*
 * Gathers the keys on PKCS #11 tokens into a socket's certificate choice, calling the
 * application's prompts where a token is absent or wants a login. `collectTokenKeys` lists the
 * driver's slots and hands each opened token to a single `TokenWalk`, which reads it again after
 * every answered login prompt until it is read, fails otherwise or the user declines. The walk
 * takes the old key vector out of the choice when it is constructed and refills it from the
 * tokens, reusing old records that match.
 */
#include "certificates/token_keys.h"

#include <cstring>
#include <utility>

#include "common/exception.h"
#include "common/trace.h"
#include "connection/ssl_handle.h"
#include "environment/attached_tokens.h"
#include "environment/context.h"

namespace zel {
namespace {

class TokenWalk {
public:
    explicit TokenWalk(SSLHandle& connection)
        : socket_(connection.socket),
          factory_(connection.context.factory()),
          prompts_(socket_.d_settings.d_pkcs11Callback),
          choice_(socket_.certificateChoice()),
          earlierKeys_(std::exchange(choice_.d_keyVector, {})) {}

    /// False if the user has inserted a token, so that the slots must be listed again.
    bool visit(const Token& token) {
        // Cleared for each token, so that a wrong password for one is not reported to the callback
        // for the next.
        wrongPassword_ = false;
        for (;;) {
            // Declared outside the `try` because the login prompt needs it; it is still empty if
            // reading the label is what failed.
            std::string label;
            try {
                label = token.label();
                for (const ZELKeyCertItem& item : token.items(factory_).keys) addKey(item, tokenKeyName(label, item));
                return true;
            } catch (const ZELException& failure) {
                const auto reason = static_cast<TokenError>(failure.getError());
                // An OK from the user gives false, which restarts the listing; a refusal gives
                // true, which moves on to the next slot.
                if (reason == TokenError::Absent) return !promptForToken();
                if (reason != TokenError::LoginNeeded) {
                    cms_traceException(failure);
                    // True despite the failure, as false would have the slots listed again.
                    return true;
                }
            }
            if (!promptForLogin(token, label)) return true;
        }
    }

private:
    /// A key that an earlier handshake found keeps its record, as the application may hold its certificate data.
    void addKey(const ZELKeyCertItem& item, const std::string& name) {
        const auto earlier = std::ranges::find_if(earlierKeys_, [&](const auto& key) {
            return key->label() == name && *key->certificate() == *item.certificate;
        });
        if (earlier != earlierKeys_.end()) {
            choice_.d_keyVector.push_back(*earlier);
        } else {
            const auto key = std::make_shared<ZELKeyRecord>(item, name);
            // Done before the record is added, so a failure here leaves no half-prepared record in
            // the vector, which holds its records as const.
            key->init_dataStore(*socket_.d_valManagerPtr, factory_);
            choice_.d_keyVector.push_back(key);
        }
        choice_.d_candidateKeyLabels.push_back(name);
    }

    bool promptForToken() {
        // Without this callback an absent token is treated as if the user had declined.
        if (!prompts_.insert_prompt) return false;
        ZEL_TRACE_INFO("Calling user insert prompt");
        const int answer = prompts_.insert_prompt(&socket_);
        ZEL_TRACE_INFO("Return from user insert prompt");
        return answer == ZEL_PKCS11_PROMPT_OK;
    }

    /// Whether the user gave a password, right or wrong.
    bool promptForLogin(const Token& token, const std::string& label) {
        SecretBytes buffer(ZEL_PKCS11_PASSWORD_SIZE);
        // Lets the callback see that a password given for this token was wrong.
        if (wrongPassword_) std::ranges::copy(std::string_view("0xFFFFFFFF"), buffer.begin());
        char* const text = reinterpret_cast<char*>(buffer.data());

        ZEL_TRACE_INFO("Calling user login prompt");
        const int answer = prompts_.login_prompt(label.c_str(), text, &socket_);
        ZEL_TRACE_INFO("Return from user login prompt");
        if (strnlen(text, buffer.size()) == buffer.size()) ZEL_TRACE_INFO("user login prompt - buffer overrun!!");
        if (answer != ZEL_PKCS11_PROMPT_OK) return false;

        // Guarantees a terminator before the text is read as a string; a password that fills the
        // buffer loses its last character.
        buffer.back() = 0;
        try {
            token.login(ZELPasswordEncryptor(asBytes(text)));
        } catch (const ZELPKCS11Exception& failure) {
            // The failure is not passed on: `visit` reads the token again and, if it still needs a
            // login, prompts once more.
            wrongPassword_ |= failure.reason() == TokenError::WrongPassword;
            cms_traceException(failure);
        }
        return true;
    }

    ZELSSLSocHandle& socket_;
    const ZELKRYCompositeAlgorithmFactory& factory_;
    // A copy, so the walk keeps to the same callbacks even if one of them changes the socket's
    // settings.
    const zel_pkcs11_callbacks prompts_;
    CertificateChoice& choice_;
    // Must stay declared after `choice_`, from which it is initialised.
    const std::vector<std::shared_ptr<const ZELKeyRecord>> earlierKeys_;
    bool wrongPassword_ = false;
};

}  // namespace

void collectTokenKeys(SSLHandle& connection) {
    ZELPKCS11Manager* const driver = connection.context.tokens().driver.get();
    // Returns before a walk exists, so the keys already in the choice are left alone.
    if (!driver || !connection.settings().d_pkcs11Callback.login_prompt) return;

    TokenWalk walk(connection);
    const auto visit = [&](SlotId slot) { return walk.visit(driver->openToken(slot)); };
    // `all_of` stops at the first false, and the slots are then fetched anew and visited from the
    // first one.
    for (bool finished = false; !finished;) finished = std::ranges::all_of(driver->slots(), visit);
}

}  // namespace zel
