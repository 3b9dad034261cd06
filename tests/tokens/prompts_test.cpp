/*
 * Runs client handshakes whose certificate and key sit on a token, with callbacks playing the
 * person at the keyboard. The library calls login and insert through the prompts and choose
 * through the certificate callback, and they note what they were given in asked and offered. A
 * test sets passwords and hasCard first, usually runs authenticates, then checks those notes. The
 * callbacks are static functions, so they reach the running fixture through self.
 */
#include <gmock/gmock.h>

#include <cstring>

#include "platform/base/text.h"
#include "tokens/soft_token.h"

namespace zel::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

/// A user who gives the `passwords` in turn and then cancels, and picks the first key on offer.
class TokenPrompts : public SoftTokens {
protected:
    TokenPrompts() {
        // Set before any handshake, since the callbacks use it unchecked. The member user is
        // already initialised when this body runs, so makeToken can store it.
        self = this;
        makeToken("card", {{"me", user}});
    }

    void prepare(Environment& clients, Protocol version = Protocol::Tls12) {
        useToken(clients.client(), "", "")
            .only(version)
            .set(ZEL_CLIENT_CERT_CALLBACK, choose)
            .set(ZEL_PKCS11_CALLBACK, &prompts);
    }

    /// Whether the server saw the user's certificate.
    bool authenticates(Environment& clients, Protocol version = Protocol::Tls12) {
        Environment servers;
        // This server asks for a certificate but goes on without one: the handshake below must
        // succeed even when the user cancels.
        servers.server().only(version).set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH);
        ConnectionPair pair(clients, servers);
        EXPECT_EQ(pair.handshake(), kSuccess);
        const cms_cert_data_elem_t* elements = nullptr;
        int count = 0;
        EXPECT_EQ(zel_get_cert_by_label(pair.client, "card:me", &elements, &count),
                  offered.empty() ? ZEL_ERROR_BAD_KEYFILE_LABEL : ZEL_OK);
        // The certificate belongs to the connection, so the same lookup on the environment finds
        // nothing, even after a successful handshake.
        EXPECT_EQ(zel_get_cert_by_label(clients, "card:me", &elements, &count), ZEL_ERROR_BAD_KEYFILE_LABEL);
        return pair.server.peerCertificate() == user.certificate;
    }

    static int login(const char* label, char* password, zel_handle) {
        // The buffer is input as well as output, so what it holds is noted before the answer
        // overwrites it.
        self->asked.push_back(concat(label, '/', password));
        if (self->passwords.empty()) return 0;
        const std::string& answer = self->passwords.front();
        // Copies the terminating null when it fits: "wrong-pin" takes 10 bytes. An answer of
        // ZEL_PKCS11_PASSWORD_SIZE characters fills the buffer and leaves no terminator.
        std::memcpy(password, answer.c_str(), std::min<size_t>(answer.size() + 1, ZEL_PKCS11_PASSWORD_SIZE));
        self->passwords.erase(self->passwords.begin());
        return ZEL_PKCS11_PROMPT_OK;
    }

    static int insert(zel_handle) {
        self->asked.push_back("insert");
        if (!self->hasCard) return 0;
        // Putting the whole table back removes the stub that reported the token as absent, which
        // is how the card appears.
        driver() = original();
        return ZEL_PKCS11_PROMPT_OK;
    }

    static int choose(zel_handle socket) {
        void* labels = nullptr;
        EXPECT_EQ(zel_attribute_get_data(socket, ZEL_DATA_SUPPORTED_KEYS, &labels), ZEL_OK);
        // Cleared on each call, so offered shows only the latest choice.
        self->offered.clear();
        for (auto* node = static_cast<const zel_string_list*>(labels); node; node = node->next) {
            self->offered.push_back(node->text);
        }
        if (self->offered.empty()) return ZEL_ERROR_NO_CERTIFICATE;
        return zel_attribute_set_buffer(socket, ZEL_KEYRING_LABEL, self->offered.front().c_str(), 0);
    }

    static inline TokenPrompts* self;
    const Identity user = sharedRoot().issue({.subject = "CN=user", .key = KeyKind::P256});
    zel_pkcs11_callbacks prompts{insert, login};
    std::vector<std::string> passwords, asked, offered;
    bool hasCard = false;
};

TEST_F(TokenPrompts, AskUntilThePasswordIsRightAndThenNoMore) {
    for (const Protocol version : {Protocol::Tls12, Protocol::Tls13}) {
        Environment clients;
        prepare(clients, version);
        // A wrong password, one that fills the buffer without a terminator, then the right one.
        // The second and third prompts find 0xFFFFFFFF in the buffer, the sign that the last try
        // failed.
        passwords = {"wrong-pin", std::string(ZEL_PKCS11_PASSWORD_SIZE, 'x'), kPin};
        asked.clear();
        EXPECT_TRUE(authenticates(clients, version));
        EXPECT_THAT(offered, ElementsAre("card:me"));
        // No passwords are left, so a further prompt would be cancelled and this would fail.
        EXPECT_TRUE(authenticates(clients, version));
        EXPECT_THAT(asked, ElementsAre("card/", "card/0xFFFFFFFF", "card/0xFFFFFFFF"));
    }
}

TEST_F(TokenPrompts, CancellingSkipsTheTokenThoughAnotherEnvironmentUsesIt) {
    Environment other, clients;
    // PKCS #11 shares the login state among all of an application's sessions with a token. This
    // login must still not let the other environment in without its own password.
    ASSERT_EQ(useToken(other.client(), "card").init(), ZEL_OK);
    prepare(clients);
    passwords = {"wrong-pin"};
    EXPECT_FALSE(authenticates(clients));
    EXPECT_THAT(asked, ElementsAre("card/", "card/0xFFFFFFFF"));
}

TEST_F(TokenPrompts, ALoginThatOutlastsItsEnvironmentAdmitsNoWrongPassword) {
    Environment clients;
    prepare(clients);
    {
        Environment other;
        ASSERT_EQ(useToken(other.client(), "card").init(), ZEL_OK);
        EXPECT_FALSE(authenticates(clients)) << "its session now keeps the token logged in";
    }
    // The token is still logged in here, so a wrong password must be refused on its own account.
    passwords = {"wrong-pin"};
    EXPECT_FALSE(authenticates(clients));
    passwords = {kPin};
    EXPECT_TRUE(authenticates(clients));
}

TEST_F(TokenPrompts, CertificateDataOutlivesARenegotiation) {
    Environment clients, servers;
    prepare(clients);
    passwords = {kPin};
    servers.server().only(Protocol::Tls12).set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL);
    ConnectionPair pair(clients, servers);
    ASSERT_EQ(pair.handshake(), kSuccess);
    const cms_cert_data_elem_t *before = nullptr, *after = nullptr;
    int count = 0;
    ASSERT_EQ(zel_get_cert_by_label(pair.client, "card:me", &before, &count), ZEL_OK);

    // Emptied so that the check after the renegotiation proves choose ran again.
    offered.clear();
    pair.run({[&] {
                  EXPECT_EQ(pair.client.misc(ZEL_MISC_RENEGOTIATE_NEW_SESSION), ZEL_OK);
                  pair.client.write("done");
              },
              [&] { EXPECT_EQ(pair.server.read().data, "done"); }});
    EXPECT_THAT(offered, ElementsAre("card:me"));
    ASSERT_EQ(zel_get_cert_by_label(pair.client, "card:me", &after, &count), ZEL_OK);
    // Compares addresses, not contents: the data handed out before the renegotiation must still be
    // the data in use.
    EXPECT_EQ(after, before);
}

TEST_F(TokenPrompts, WithoutALoginPromptNoTokenIsRead) {
    Environment clients;
    prompts.login_prompt = nullptr;
    prepare(clients);
    driver().C_GetTokenInfo = [](auto...) -> CK_RV { return CKR_TOKEN_NOT_PRESENT; };
    EXPECT_FALSE(authenticates(clients));
    EXPECT_THAT(asked, IsEmpty());
}

TEST_F(TokenPrompts, AskForATokenThatIsAbsent) {
    Environment clients;
    prepare(clients);
    driver().C_GetTokenInfo = [](auto...) -> CK_RV { return CKR_TOKEN_NOT_PRESENT; };
    EXPECT_FALSE(authenticates(clients));
    // One prompt for the card's slot and one for the spare slot, as the stub makes both look
    // empty.
    EXPECT_THAT(asked, ElementsAre("insert", "insert"));  // SoftHSM always has a spare slot.

    asked.clear();
    hasCard = true;
    passwords = {kPin};
    EXPECT_TRUE(authenticates(clients));
    // The first insert restores the table for every slot, so no second one follows.
    EXPECT_THAT(asked, ElementsAre("insert", "card/"));
}

}  // namespace
}  // namespace zel::test
