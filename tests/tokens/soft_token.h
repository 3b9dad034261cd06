#pragma once

#include <gtest/gtest.h>
#include <p11-kit/pkcs11.h>

#include "support/connection_pair.h"
#include "support/temp_dir.h"

namespace zel::test {

inline constexpr char kPin[] = "token-pin-1234";

/// What goes on a token. A key is sensitive and cannot be extracted.
struct TokenItem {
    std::string label;
    Identity identity;
    bool withKey = true;
    bool trusted = false;
    bool alwaysAuthenticate = false;
};

/// Gives each test SoftHSM with no tokens yet. Make them before any environment is initialised.
class SoftTokens : public testing::Test {
protected:
    SoftTokens();
    ~SoftTokens() override;

    /// Gives its slot.
    CK_SLOT_ID makeToken(std::string_view label, const std::vector<TokenItem>& items = {});
    /// Hides all other mechanisms; the names have commas between them.
    void offerOnly(std::string_view mechanisms);

    /// The driver's own table. A test may replace entries to watch or disturb it, and call on through `original`.
    static CK_FUNCTION_LIST& driver();
    static const CK_FUNCTION_LIST& original();

    static Environment& useToken(Environment& environment, std::string_view label, std::string_view pin = kPin);
    /// A server whose store has no key.
    static Environment& serveFromToken(Environment& environment, std::string_view token, std::string_view key);

private:
    void configure(std::string_view extraLines);

    TempDir directory_;
};

}  // namespace zel::test
