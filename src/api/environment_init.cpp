/*
 * Takes an opened environment to the initialised state. The work goes in a fixed order: check the
 * key store settings, build the context from them, run the self-test if asked, then apply FIPS
 * mode; the first failure ends it. The passwords are cleared on success and failure alike. The
 * state changes last, so after a failure the environment is still open and may be initialised
 * again, but passwords the application set are gone.
 */
#include "api/call_frame.h"
#include "environment/context.h"
#include "settings/env_handle.h"

namespace zel {
namespace {

/// An accelerator that the application never set is off already.
void traceAcceleratorInFipsMode(const char* name, bool isDefault) {
    // Reports the choice and changes no setting.
    if (isDefault) {
        ZEL_TRACE_INFO("Disabling ", name, " accelerator support based on SSL FIPS mode setting.");
    } else {
        ZEL_TRACE_INFO("SSL FIPS mode is set on, but ", name, " accelerator remains at customer specific override");
    }
}

ZELPasswordEncryptor readStashFile(const std::string& path) {
    try {
        return readStashedPassword(path);
    } catch (const ZELException&) {
        ZEL_TRACE_INFO("stash file failure");
        // A failed read becomes a default password object. checkKeyStoreSettings asks isSet()
        // again afterwards and chooses the error to report.
        return {};
    }
}

Result checkKeyStoreSettings(ZELSSLEnvHandle& env) {
    ZELPasswordEncryptor& password = env.d_keyringPassword;
    // A password that the application set wins over the stash file. The reference makes a stashed
    // password land in the environment, where the context can be built with it.
    if (!password.isSet() && !env.d_keyringStashFile.empty() && !env.d_ccDisableStashFile) {
        password = readStashFile(env.d_keyringStashFile);
        if (!password.isSet()) return env.d_strictKeyfileErrors ? Error::KeyRingOpen : Error::BadKeyFilePassword;
    }
    // With one of these stores enabled, no key ring file is required and the strength check is
    // skipped. A stash file that was named must still be readable, as it was tried above.
    if (env.d_mscapiEnable || env.d_mscngEnable) return {};
    if (env.d_keyringFile.empty() && env.d_keyringData.empty()) return Error::KeyRingOpen;
    // Comes after the stash file is read, so a stashed password has to pass the strength check as
    // well.
    if (env.d_ccEnforceStrongPassword && !checkPasswordStrength(password.getPassword()))
        return Error::BadKeyFilePassword;
    return {};
}

Result buildContext(ZELSSLEnvHandle& env) {
    const Result result = catchToResult([&]() -> Result {
        try {
            // Lets go of a context left by an earlier failed attempt before the new one is built.
            env.d_context.reset();
            env.d_context = std::make_shared<ZELContext>(env);
            return {};
        } catch (const ZELException& exception) {
            // An expired certificate is traced and returned as its own result; other exceptions go
            // on to the enclosing catchToResult for conversion.
            if (Result::fromCode(exception.getError()) != Error::KeyFileCertExpired) throw;
            cms_traceException(exception);
            return Error::KeyFileCertExpired;
        }
    });
    // A provider that cannot be opened is reported to the caller as a key ring that cannot be
    // opened.
    return result == Error::CspOpen ? Error::KeyRingOpen : result;
}

Result runSelfTest(const ZELContext& context) {
    if (context.selftestKRY()) return {};
    ZEL_TRACE_FIRST_FAILURE("Unexpected");
    ZEL_TRACE_ERROR("selftestKRY failed");
    return Error::Crypto;
}

/// Switches off the versions that have no approved suite.
Result applyFipsMode(ZELSSLEnvHandle& env) {
    struct Version {
        Protocol protocol;
        const char* listName;
        const char* name;
    };
    static constexpr Version kFipsVersions[] = {
        {Protocol::Tls10, "TLS v10", "TLS 1.0"},    {Protocol::Tls11, "TLS v11", "TLS 1.1"},
        {Protocol::Tls12, "TLS v12", "TLS 1.2"},    {Protocol::Tls13, "TLS v13", "TLS 1.3"},
        {Protocol::Dtls10, "DTLS v10", "DTLS 1.0"}, {Protocol::Dtls12, "DTLS v12", "DTLS 1.2"},
    };

    ZELSSLConnSettings& settings = env.d_settings;
    // Pruning has to come before the loop below, which judges a version by the suites it has left.
    // If just the SSL FIPS setting is on, nothing is pruned, but versions without suites are still
    // switched off.
    if (env.inFipsMode()) {
        settings.d_protocolMask.clear(Protocol::Ssl2, Protocol::Ssl3);
        settings.d_cipherSuite.pruneNonFIPSCipherSpecs();
    }
    // Datagram versions do not count towards success. If a single TLS 1.2 suite is left, the other
    // five versions are switched off and the call succeeds; if the suites left are all for DTLS,
    // it fails.
    bool hasStreamSuite = false;
    for (const Version& version : kFipsVersions) {
        if (settings.d_cipherSuite.isEmpty(version.protocol)) {
            settings.d_protocolMask.clear(version.protocol);
            ZEL_TRACE_INFO("FIPS mode specified, but ", version.listName, " cipher specs have defined no FIPS cipher, ",
                           version.name, " disabled");
        } else if (!traitsOf(version.protocol).datagram) {
            hasStreamSuite = true;
        }
    }
    if (hasStreamSuite) return {};
    ZEL_TRACE_INFO("FIPS mode specified, but TLS (all versions) have defined no FIPS cipher");
    return Result::fromCode(ZEL_CIPHER_INVALID_WHEN_FIPS_MODE_ON);
}

Result prepare(ZELSSLEnvHandle& env) {
    if (env.inSslFipsMode()) {
        traceAcceleratorInFipsMode("Rainbow", env.d_rainbowAcceleratorDefault);
        traceAcceleratorInFipsMode("nCipher", env.d_ncipherAcceleratorDefault);
    }
    ZEL_TRY(checkKeyStoreSettings(env));
    // The self-test below runs on the context, so the context must be built first.
    ZEL_TRY(buildContext(env));
    if (env.d_cryptoTestEnable) ZEL_TRY(runSelfTest(*env.d_context));
    return env.inSslFipsMode() ? applyFipsMode(env) : Result();
}

int initialise(zel_handle handle) {
    traceHandle(handle);
    ZELSSLEnvHandle* env = asEnvironment(handle);
    if (!env) return ZEL_INVALID_HANDLE;
    // Refuses a second initialisation as well as an environment that is closing.
    if (env->d_state != EnvironmentState::Opened) return ZEL_INVALID_STATE;
    if (env->d_traceAgent) return ZEL_ERROR_TRACE_CALLBACK_SET;

    // Exceptions are turned into a result here, so the lines that clear the passwords run whatever
    // happens in prepare.
    const Result result = catchToResult([&] { return prepare(*env); }, CatchFrame::Exported);
    env->d_keyringPassword.clear();
    env->d_pkcs11TokenPassword.clear();
    // Signature algorithms can only be offered in a TLS 1.2 hello.
    if (!env->d_sigAlgList.empty()) {
        env->d_settings.d_protocolMask.set(Protocol::Tls12);
        env->d_settings.d_protocolMask.clear(Protocol::Ssl2);
        env->d_settings.d_sslv2HelloEnable = false;
    }
    if (result.failed()) return old2newerr(result);
    // Set after everything else has succeeded, because other calls take this state to mean that
    // the context is there.
    env->d_state = EnvironmentState::Initialised;
    return ZEL_OK;
}

}  // namespace
}  // namespace zel

int zel_environment_init(zel_handle env) {
    return zel::exportedCall(__func__, [&] { return zel::initialise(env); });
}
