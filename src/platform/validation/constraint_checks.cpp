#include <openssl/x509v3.h>

#include <algorithm>

#include "platform/crypto/crypto_library.h"
#include "platform/crypto/libcrypto.h"
#include "platform/validation/path_checks.h"

// libcrypto's verifier is held to the one path that we give it. It is spared the signatures and dates, which are
// checked already with keys that need no fetching, and it uses no store of certificates, whose lock all threads
// would share. Its certificates may hold stand-in keys ("platform/x509/stand_in_key.h"): a check that weighs a key's
// size or curve, as a security level or strict mode does, needs the real ones.
namespace zel {
namespace {

constexpr std::pair<int, ValidationStatus> kStatuses[] = {
    {X509_V_ERR_INVALID_CA, ValidationStatus::NonCaSigned},
    {X509_V_ERR_KEYUSAGE_NO_CERTSIGN, ValidationStatus::NoSignAuth},
    {X509_V_ERR_PATH_LENGTH_EXCEEDED, ValidationStatus::BasicConstraintsPathLengthExceeded},
    {X509_V_ERR_PERMITTED_VIOLATION, ValidationStatus::NameNotPermitted},
    {X509_V_ERR_EXCLUDED_VIOLATION, ValidationStatus::NameExcluded},
    {X509_V_ERR_SUBTREE_MINMAX, ValidationStatus::NameConstraintsMaxPresent},
    {X509_V_ERR_UNSUPPORTED_CONSTRAINT_TYPE, ValidationStatus::UnsupportedNameConstraint},
    {X509_V_ERR_UNSUPPORTED_CONSTRAINT_SYNTAX, ValidationStatus::UnsupportedNameConstraint},
    {X509_V_ERR_UNSUPPORTED_NAME_SYNTAX, ValidationStatus::UnrecognizedSubjectAltName},
    {X509_V_ERR_INVALID_POLICY_EXTENSION, ValidationStatus::BadCertPolicies},
    {X509_V_ERR_NO_EXPLICIT_POLICY, ValidationStatus::CertPoliciesNotAcceptable},
    {X509_V_ERR_INVALID_EXTENSION, ValidationStatus::AsnError},
    {X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, ValidationStatus::NoChainBuilt},
    {X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, ValidationStatus::NoChainBuilt},
    {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, ValidationStatus::NoChainBuilt},
};

ValidationStatus statusOf(int error) {
    const auto* found = std::ranges::find(kStatuses, error, &std::pair<int, ValidationStatus>::first);
    return found == std::end(kStatuses) ? ValidationStatus::InvalidChain : found->second;
}

void freeStack(STACK_OF(X509) * stack) {
    sk_X509_free(stack);
}

using BorrowingStack = Owned<STACK_OF(X509), freeStack>;

BorrowingStack stackOf(std::span<X509* const> certificates) {
    BorrowingStack stack(require(sk_X509_new_null(), "path validation"));
    for (X509* certificate : certificates) require(sk_X509_push(stack.get(), certificate), "path validation");
    return stack;
}

/// One run of the verifier, which its callbacks find through the context.
struct Run {
    std::vector<X509*> path;
    const ValidationOptions& options;
    Finding failure;
    Finding unknownCritical;

    static Run& of(X509_STORE_CTX* context) { return *static_cast<Run*>(X509_STORE_CTX_get_app_data(context)); }
};

int isNextOnPath(X509_STORE_CTX* context, X509* certificate, X509* issuer) {
    const std::vector<X509*>& path = Run::of(context).path;
    const auto found = std::ranges::find(path, certificate);
    return found != path.end() && issuer == (found == path.begin() ? *found : found[-1]);
}

/// Returns whether the verifier shall go on.
int onVerdict(int ok, X509_STORE_CTX* context) {
    if (ok) return 1;
    Run& run = Run::of(context);
    const int error = X509_STORE_CTX_get_error(context);
    const size_t last = run.path.size() - 1;
    const size_t depth = std::min(static_cast<size_t>(X509_STORE_CTX_get_error_depth(context)), last);

    if (error == X509_V_ERR_UNHANDLED_CRITICAL_EXTENSION) {
        run.unknownCritical = {ValidationStatus::UnknownCriticalExtensions, last - depth};
        return 1;
    }
    // Going on ends all policy processing, so it is out of the question when a policy is demanded.
    if (error == X509_V_ERR_INVALID_POLICY_EXTENSION && depth > 0 && run.options.ignoreCaPolicyErrors &&
        run.options.initialPolicies.empty()) {
        return 1;
    }
    run.failure = {statusOf(error), last - depth};
    return 0;
}

/// An empty store: the only way to hand callbacks to the verifier.
X509_STORE* callbackStore() {
    static X509_STORE* const store = [] {
        X509_STORE* made = require(X509_STORE_new(), "path validation");
        X509_STORE_set_check_issued(made, isNextOnPath);
        X509_STORE_set_verify_cb(made, onVerdict);
        X509_STORE_set_verify(made, [](X509_STORE_CTX*) { return 1; });
        return made;
    }();
    return store;
}

void configure(X509_VERIFY_PARAM* parameters, const ValidationOptions& options) {
    X509_VERIFY_PARAM_set_flags(parameters, X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_NO_CHECK_TIME);
    if (options.ignorePolicies) return;

    const auto accept = [parameters](ASN1_OBJECT* object) {
        Owned<ASN1_OBJECT, ASN1_OBJECT_free> policy(object);
        require(policy && X509_VERIFY_PARAM_add0_policy(parameters, object), "path validation");
        static_cast<void>(policy.release());  // The parameters own it now.
    };
    X509_VERIFY_PARAM_set_flags(parameters, X509_V_FLAG_POLICY_CHECK);
    if (options.initialPolicies.empty()) return accept(OBJ_nid2obj(NID_any_policy));
    X509_VERIFY_PARAM_set_flags(parameters, X509_V_FLAG_EXPLICIT_POLICY);
    for (const std::string& policy : options.initialPolicies) accept(OBJ_txt2obj(policy.c_str(), 1));
}

}  // namespace

Finding checkConstraints(const CertificateChain& path, const ValidationOptions& options) {
    const ErrorQueueScope errors;
    Run run{{}, options, {ValidationStatus::InvalidChain, path.size() - 1}, {}};
    for (const CertificatePtr& certificate : path) {
        X509* native = certificate->native();
        if (!native || (X509_get_extension_flags(native) & EXFLAG_INVALID))
            return {ValidationStatus::AsnError, run.path.size()};
        run.path.push_back(native);
    }
    const BorrowingStack anchor = stackOf(std::span(run.path).first(1));
    const BorrowingStack others = stackOf(std::span(run.path).subspan(1));

    const Owned<X509_STORE_CTX, X509_STORE_CTX_free> context(
        X509_STORE_CTX_new_ex(CryptoLibrary::software().context(), nullptr));
    require(context && X509_STORE_CTX_init(context.get(), callbackStore(), run.path.back(), others.get()) &&
                X509_STORE_CTX_set_app_data(context.get(), &run),
            "path validation");
    X509_STORE_CTX_set0_trusted_stack(context.get(), anchor.get());
    configure(X509_STORE_CTX_get0_param(context.get()), options);

    const bool passed = X509_verify_cert(context.get()) == 1 &&
                        sk_X509_num(X509_STORE_CTX_get0_chain(context.get())) == static_cast<int>(path.size());
    return passed ? run.unknownCritical : run.failure;
}

}  // namespace zel
