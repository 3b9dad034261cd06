#pragma once

#include "support/handles.h"

namespace zel::fuzz {

/// The keys and certificates of all targets. They are made once, and come out the same in every process.
struct Cast {
    static const Cast& get();

    test::Identity root;
    /// Under the root, with constraints on names and policies.
    test::Identity intermediate;
    /// Under the intermediate, with every extension that the library reads.
    test::Identity elaborate;
    /// Under the root, for signing OCSP responses.
    test::Identity responder;
    /// Under the root, naming a responder and a distribution point.
    test::Identity revocable;
    /// Short, for speed.
    test::Identity rsa;
    test::Identity longRsa;
    test::Identity rsaPss;
    test::Identity dsa;
    test::Identity ec;
    std::pair<test::Identity, test::Identity> postQuantum;
};

/// Adds the DH parameters and the pre-shared key that some suites need.
test::TestStore withSecrets(test::TestStore store);

/// Has all the environment's requests for OCSP responses and CRLs answered with what `answerHttpWith` was last given.
void useHttpStandIn(test::Environment& environment);
void answerHttpWith(ByteView response);

}  // namespace zel::fuzz
