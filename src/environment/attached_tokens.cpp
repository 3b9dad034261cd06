/*
 * Connects to the PKCS #11 driver that the environment names, opens a token for each of its slots
 * and gives the factory an accelerator built over those tokens. If a label is configured, the
 * token that bears it is logged in, put at the front of the list and returned beside the driver.
 * Without a driver path the result is empty and the factory stays as it was. A failed connection,
 * a missing token or a label that none of them bears ends the work with an exception before the
 * factory is changed.
 */
#include "environment/attached_tokens.h"

#include "common/exception.h"
#include "common/trace.h"
#include "settings/env_handle.h"

namespace zel {
namespace {

std::unique_ptr<ZELPKCS11Manager> connectDriver(const ZELSSLEnvHandle& environment) {
    try {
        return ZELPKCS11Manager::connectPKCS11(environment.d_pkcs11DriverPath,
                                               {.rsaSafeGuard = environment.d_pkcs11RsaPaddingProtection,
                                                .mechDirect = environment.d_pkcs11UseMechDirect,
                                                .forceCache = environment.d_pkcs11ForceCacheTokenInfo});
    } catch (const ZELException& failure) {
        cms_traceException(failure);
        ZEL_TRACE_ERROR("Error: ", failure.getError(), " connecting to PKCS11 driver");
        throw;
    }
}

// A token that throws when asked for its label counts as a mismatch, so one bad slot doesn't end
// the search over the others.
bool hasLabel(const Token& token, std::string_view label) {
    if (!token.isUsable()) return false;
    try {
        return token.label() == label;
    } catch (const ZELException& failure) {
        cms_traceException(failure);
        ZEL_TRACE_ERROR("token getLabel");
        return false;
    }
}

}  // namespace

AttachedTokens attachTokens(const ZELSSLEnvHandle& environment, ZELKRYCompositeAlgorithmFactory& factory) {
    if (environment.d_pkcs11DriverPath.empty()) return {};
    std::unique_ptr<ZELPKCS11Manager> driver = connectDriver(environment);
    std::vector<Token> tokens;
    for (const SlotId slot : driver->slots()) tokens.push_back(driver->openToken(slot));
    ZEL_TRACE_INFO("PKCS11 DLL Name: ", environment.d_pkcs11DriverPath);
    ZEL_TRACE_INFO("PKCS11 Version: ", driver->describe().version);
    ZEL_TRACE_INFO("PKCS11 Library Description: ", driver->describe().library);
    ZEL_TRACE_INFO("PKCS11 Manufacturer: ", driver->describe().manufacturer);
    ZEL_TRACE_INFO("PKCS11 Slot Count: ", tokens.size());

    AttachedTokens attached;
    if (const std::string& label = environment.d_pkcs11TokenLabel; !label.empty()) {
        // Tested before the search, so that a driver without slots is reported as a missing token
        // and not as a wrong label.
        if (tokens.empty()) throw ZELException(ZEL_ERROR_PKCS11_TOKEN_NOTPRESENT, "PKCS11 token not present");
        const auto match = std::ranges::find_if(tokens, [&](const Token& token) { return hasLabel(token, label); });
        if (match == tokens.end())
            throw ZELException(ZEL_ERROR_PKCS11_TOKEN_LABELMISMATH, "PKCS11 token label mismatch");
        match->login(environment.d_pkcs11TokenPassword);
        // Copied before the rotation, after which `match` refers to a different element.
        attached.token = *match;
        std::rotate(tokens.begin(), match, match + 1);  // Many tokens work only after a login, so it goes first.
    }
    factory.attachImpl(Token::accelerator(tokens, {.symmetricCipher = environment.d_pkcs11SymmetricCipher,
                                                   .digest = environment.d_pkcs11Digest,
                                                   .randomData = environment.d_pkcs11RandomData,
                                                   .publicKeyGeneration = environment.d_pkcs11PublicKeyGeneration}));
    if (!tokens.empty()) attached.driver = std::move(driver);
    return attached;
}

}  // namespace zel
