/*
 * Checks which callbacks an environment or socket accepts and how hooks behave once they run. Some
 * tests only compare the status a setter returns; others register a hook, provoke it through later
 * calls and look at what it recorded. The hooks are lambdas without captures, as they are passed
 * as plain function pointers, so they hand their findings to the test body through static locals.
 * A hook has to be registered before the call that is meant to fire it.
 */
#include "api/attributes/helpers.h"
#include "settings/soc_handle.h"

namespace zel::test {
namespace {

using testing::HasSubstr;

TEST(CallbackAttributes, TheIdIsJudgedBeforeTheHandle) {
    OpenedSocket opened;
    for (int id = 799; id <= 821; ++id) {
        SCOPED_TRACE(id);
        const auto setNull = [&](zel_handle handle) { return zel_attribute_set_callback(handle, id, nullptr); };
        const auto expect = [&](int onNoHandle, int onFresh, int onInitialised, int onSocket) {
            // A new environment is built for each id, so nothing set for one id influences the
            // next, while the opened pair is shared by all 23 passes.
            EXPECT_THAT(
                (std::vector{setNull(nullptr), setNull(Environment()), setNull(opened.env), setNull(opened.socket)}),
                testing::ElementsAre(onNoHandle, onFresh, onInitialised, onSocket));
        };
        // Rows read: null handle, fresh environment, initialised environment, socket. 799 and 821
        // lie just outside the range and give 701 even without a handle; 800 gives 13 the same
        // way, so its null value is judged before the handle. For 801 the handle and the state
        // come first (1 and 5), which leaves 13 to the fresh environment alone.
        switch (id) {
            case 799:
            case 821: expect(701, 701, 701, 701); break;
            case 800:
            case 803:
            case 811: expect(13, 13, 13, 13); break;
            case 801:
            case 805:
            case 814: expect(1, 13, 5, 1); break;
            // These ids can also be set on a socket, unlike the default group, where a socket gets
            // the same 1 as a null handle.
            case 806:
            case 807:
            case 812:
            case 813:
            case 818: expect(1, 0, 5, 0); break;
            default: expect(1, 0, 5, 1);
        }
    }
}

TEST(CallbackAttributes, StructuresAreChecked) {
    Environment env;
    zel_io_callbacks io{};
    io.write = [](int, const void*, int, void*) { return 0; };
    // Only write is filled in: the null read falls back to defREAD and the given write is kept.
    env.set(ZEL_IO_CALLBACK, &io);
    EXPECT_EQ(asEnvironment(env)->d_settings.d_ioRead, defREAD);
    EXPECT_EQ(asEnvironment(env)->d_settings.d_ioWrite, io.write);

    zel_dtls_io_callbacks datagramIo{2, nullptr, nullptr};
    EXPECT_EQ(zel_attribute_set_callback(env, ZEL_DTLS_IO_CALLBACK, &datagramIo), ZEL_INVALID_PARAMETER);

    zel_sid_cache_callbacks_ex cache{[](auto, auto, auto, auto) -> zel_session_blob* { return nullptr; },
                                     [](auto, auto, auto, auto, auto) {}, [](auto, auto, auto, auto) {}, nullptr,
                                     nullptr};
    EXPECT_EQ(zel_attribute_set_callback(env, ZEL_SID_CACHE_CALLBACK_EX, &cache), ZEL_ATTRIBUTE_INVALID_SID_CACHE);
    // The three functions given so far were not enough; the structure is accepted only once
    // release is there too.
    cache.release = [](auto, auto) {};
    env.set(ZEL_SID_CACHE_CALLBACK_EX, &cache);
    // Setting the structure also writes to it: context was null and now holds the environment's
    // handle.
    EXPECT_EQ(cache.context, env.handle);
}

TEST(CallbackAttributes, ValidationConflictsWithPassingThrough) {
    zel_cert_validation_callback callback{[](auto, auto) { return 0; }, ZEL_VALIDATION_SUPPLEMENT,
                                          ZEL_CERTIFICATES_AS_BUILT};
    Environment env;
    env.set(ZEL_CERT_VALIDATION_CALLBACK, &callback);
    // A supplementing callback rules out passthrough for server authentication but not, two lines
    // on, for client authentication.
    EXPECT_EQ(zel_attribute_set_enum(env, ZEL_SERVER_AUTH_TYPE, ZEL_SERVER_AUTH_PASSTHRU),
              ZEL_CONFLICTING_VALIDATION_SETTING);
    env.set(ZEL_CLIENT_AUTH_TYPE, ZEL_CLIENT_AUTH_PASSTHRU);

    callback.mode = ZEL_VALIDATION_OVERRIDE;
    // The order matters: an overriding callback goes in before server passthrough is turned on,
    // because setting it again afterwards is a conflict even in override mode.
    env.set(ZEL_CERT_VALIDATION_CALLBACK, &callback).set(ZEL_SERVER_AUTH_TYPE, ZEL_SERVER_AUTH_PASSTHRU);
    EXPECT_EQ(zel_attribute_set_callback(env, ZEL_CERT_VALIDATION_CALLBACK, &callback),
              ZEL_CONFLICTING_VALIDATION_SETTING);
}

TEST(CallbackAttributes, ATraceHookReceivesRecordsAndBarsInitialisation) {
    static std::string records;
    const zel_trace_hook hook = [](zel_handle, const char* record, size_t length) {
        records.append(record, length) += '\n';
        // Thrown after the record is stored, so the test also demands that an exception from the
        // hook does not escape through the setter.
        throw 1;
    };
    Environment env;
    env.client().set(ZEL_TRACE_HOOK, hook).set(ZEL_KEYRING_LABEL, "seen");
    EXPECT_THAT(records, HasSubstr("ZEL_KEYRING_LABEL\nseen\n"));
    EXPECT_THAT(records, testing::Not(HasSubstr("zel_attribute_set_buffer")));
    EXPECT_EQ(env.init(), ZEL_ERROR_TRACE_CALLBACK_SET);

    env.set(ZEL_TRACE_HOOK, zel_trace_hook()).set(ZEL_KEYRING_LABEL, "");
    // A hook on another, short-lived environment must not reach this one. The records are cleared
    // after it is gone, so whatever init might add would show.
    Environment().set(ZEL_TRACE_HOOK, hook);
    records.clear();
    EXPECT_EQ(env.init(), ZEL_OK);
    EXPECT_EQ(records, "");
}

TEST(CallbackAttributes, TheFirstFailureHookCanReadWhatHappened) {
    static std::string report;
    const zel_handle_callback hook = [](zel_handle env) {
        const char* value = nullptr;
        int length = 0;
        zel_attribute_get_buffer(env, ZEL_UNEXPECTED_DATA, &value, &length);
        // The text is copied because the environment is a temporary that no longer exists when the
        // report is examined.
        report.assign(value, length);
    };
    Environment().set(ZEL_FIRST_FAILURE_CALLBACK, hook).set(ZEL_USER_ENVPTR, "ZELTriggerUnexpected");
    EXPECT_EQ(report.size(), 256U);
    EXPECT_THAT(report, testing::AllOf(testing::StartsWith("<64><2> "), HasSubstr(" Unexpected")));
}

TEST(CallbackAttributes, OwnCertificatesAreReportedBeforeAndAfterTheyExpire) {
    using std::chrono::hours;
    static std::set<std::string> reports;
    const zel_cert_expiry_callback expired = [](zel_handle, const char* label) { reports.insert(label); };
    const zel_cert_pending_expiry_callback pending = [](zel_handle, const char* label, int days) {
        reports.insert(label + (" in " + std::to_string(days)));
        // init must still return ZEL_OK, and both "soon" and "today" must be reported, so a
        // throwing hook stops neither init nor the remaining reports.
        throw std::runtime_error("ignored");
    };
    TestStore store;
    // Hours left against a limit of 11 days, or 264 hours: 9 hours count as 0 days, 262 hours as
    // 10 whole days, and 288 hours lie beyond the limit and go unreported. The start two hours ago
    // keeps the period of "past" well-formed, as it ended one hour ago.
    for (const auto& [label, left] :
         {std::pair{"past", -1}, {"today", 9}, {"soon", 10 * 24 + 22}, {"later", 12 * 24}}) {
        store.addKey(label, sharedRoot().issue({.key = KeyKind::P256, .notBefore = hours(-2), .notAfter = hours(left)}),
                     left == 9);
    }
    Environment env;
    env.store(store).set(ZEL_CERT_EXPIRY_CALLBACK, expired).set(ZEL_CERT_PENDING_EXPIRY_CALLBACK, pending);
    EXPECT_EQ(env.set(ZEL_CERT_PENDING_EXPIRY_DAYS, 11).init(), ZEL_OK);
    // The set is sorted, so the order here is alphabetical and says nothing about the order of the
    // calls.
    EXPECT_THAT(reports, testing::ElementsAre("past", "soon in 10", "today in 0"));
}

}  // namespace
}  // namespace zel::test
