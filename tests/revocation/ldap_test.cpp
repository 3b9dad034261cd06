// CRLs from directory servers, against slapd.

#include <ldap.h>
#include <signal.h>

#include <filesystem>

#include "platform/base/dynamic_library.h"
#include "platform/base/trace.h"
#include "platform/revocation/url.h"
#include "revocation/verdict.h"
#include "support/crl.h"
#include "support/peer.h"
#include "support/temp_dir.h"

namespace zel::test {
namespace {

// The verdict when none of the configured servers can be used. If a server answers but has no
// list, it is kNoCrl instead.
constexpr Verdict kNoDirectory{ZEL_ERROR_LDAP_NOT_AVAILABLE, ZELVAL_ERROR_NO_AVAILABLE_CRL_DATASOURCE};
constexpr char kManager[] = "cn=manager,o=zelssl";
constexpr char kPassword[] = "directory-secret";

struct DirectoryEntry {
    /// The entry is "CN=name,O=zelssl".
    std::string name;
    Bytes crl = {};
    Bytes arl = {};
};

// A slapd process with its own configuration and data. The entries are loaded with slapadd before
// the server starts, as the database should not be in use then, and the constructor waits until
// the port takes connections.
class Directory {
public:
    explicit Directory(const std::vector<DirectoryEntry>& entries, int port = freePort()) : port_(port) {
        // The server must be told to allow bind_v2, since slapd refuses LDAP version 2 by default
        // and the clients here use it unless a test sets 3.
        const std::string configuration =
            files_.write("slapd.conf", concat("pidfile ", files_.path("pid"),
                                              "\ninclude /etc/ldap/schema/core.schema\nallow bind_v2\ndatabase ldif\n",
                                              "suffix o=zelssl\nrootdn ", kManager, "\nrootpw ", kPassword,
                                              "\ndirectory ", data_.path(), '\n'));
        // The suffix entry comes first, as a parent must precede its children. An empty line
        // separates entries, and a double colon announces base64.
        std::string ldif = "dn: o=zelssl\nobjectClass: organization\no: zelssl\n";
        for (const auto& [name, crl, arl] : entries) {
            ldif += concat("\ndn: cn=", name, ",o=zelssl\nobjectClass: cRLDistributionPoint\ncn: ", name, '\n');
            if (!crl.empty()) ldif += concat("certificateRevocationList;binary:: ", toBase64(crl), '\n');
            if (!arl.empty()) ldif += concat("authorityRevocationList;binary:: ", toBase64(arl), '\n');
        }
        runCommand(concat("/usr/sbin/slapadd -f ", configuration, " -l ", files_.write("entries.ldif", ldif)));
        // The stats level logs each search, which searches() counts, and -d keeps slapd in the
        // foreground.
        server_.emplace(concat("/usr/sbin/slapd -d stats -f ", configuration, " -h ldap://127.0.0.1:", port_));
        EXPECT_TRUE(server_->prints("slapd starting"));
        connectTo(port_);
    }

    int port() const { return port_; }
    /// From now on it answers nothing. The stop reaches the server's threads one by one, so wait for the last.
    void freeze() const {
        const int pid = std::stoi(readFile(files_.path("pid")));
        ASSERT_EQ(kill(pid, SIGSTOP), 0);
        const auto stopped = [pid] {
            for (const auto& task : std::filesystem::directory_iterator(concat("/proc/", pid, "/task"))) {
                // The state follows the name, which is in parentheses.
                const std::string status = readFile(task.path() / "stat");
                // In "123 (slapd) T 1" the state is two characters after the last parenthesis; a
                // name can contain one itself, hence rfind. T means stopped.
                if (status.substr(status.rfind(')') + 2, 1) != "T") return false;
            }
            return true;
        };
        for (int waited = 0; !stopped(); ++waited) {
            ASSERT_LT(waited, 10'000) << "the directory server does not stop";
            sleepMilliseconds(1);
        }
    }
    std::string log() const { return server_->output(); }
    size_t searches() const {
        const std::string text = log();
        size_t count = 0;
        for (size_t at = 0; (at = text.find("SRCH base=", at)) != std::string::npos; ++at) ++count;
        return count;
    }

private:
    const int port_;
    TempDir files_;
    TempDir data_;
    // Comes last, so that the process ends before the directories it uses are removed.
    std::optional<Process> server_;
};

// Numbers the servers from 1 in the order in which they are tried. The index is set first, as host
// and port then go to that server.
Environment& withServers(Environment& env, std::initializer_list<int> ports) {
    env.client();
    int index = 0;
    for (const int port : ports) {
        env.set(ZEL_LDAP_SERVER_INDEX, ++index).set(ZEL_LDAP_SERVER, "127.0.0.1").set(ZEL_LDAP_SERVER_PORT, port);
    }
    return env;
}

/// Collects the trace while it lives.
struct Trace {
    // The hook is shared by the whole process and points to this object, so there can be one Trace
    // at a time, and it must clear the hook before it goes.
    Trace() {
        ZELTrace::setFilter(ZELTrace::kEverything, ZELTrace::kEverything);
        ZELTrace::setHook([this](const TraceRecord& record) { text += concat(record.text, '\n'); });
    }
    ~Trace() { ZELTrace::setHook({}); }

    std::string text;
};

// Tests start their own Directory, since some need two servers, a chosen port or a late start.
// They share a list that revokes one certificate and not the other.
class Ldap : public testing::Test {
protected:
    const Identity& root = sharedRoot();
    const Identity good = issue(root);
    const Identity revoked = issue(root);
    // The entry has the root's name, under which its lists are looked up. It must follow revoked,
    // which the list contains.
    const std::vector<DirectoryEntry> entries{{"Test Root", makeCrl(root, {.revoked = {revoked}})}};
    Environment env;
};

TEST_F(Ldap, AHandshakeRefusesARevokedServer) {
    const Directory directory(entries);
    Environment goodServers, revokedServers, inhibited;
    withServers(env, {directory.port()});
    EXPECT_EQ(ConnectionPair(env.only(Protocol::Tls13), goodServers.server(good).only(Protocol::Tls13)).handshake(),
              kSuccess);
    EXPECT_EQ(ConnectionPair(env, revokedServers.server(revoked).only(Protocol::Tls13)).handshake().client,
              ZEL_ERROR_BAD_CERT);
    EXPECT_EQ(judge(env, good), kGood);
    EXPECT_EQ(judge(env, revoked), kRevoked);
    // Two handshakes and two judgements without a cache make one search each.
    EXPECT_EQ(directory.searches(), 4U);
    EXPECT_EQ(env.get(ZEL_CRLCACHE_STATS), terminated("cache unused."));
    // The server has the list that revokes this certificate, so the verdict shows that it was not
    // asked.
    EXPECT_EQ(judge(withServers(inhibited, {directory.port()}).set(ZEL_INHIBIT_LDAP_CRL), revoked), kUndetermined);
}

TEST_F(Ldap, ReadsAuthorityListsAndDistributionPoints) {
    // The port goes into URLs, these into certificates, and these into the list that the server
    // loads at its start, so it must be known first.
    const int port = freePort();
    const auto pointing = [&](const std::string& url) {
        return issue(root, {{"crlDistributionPoints", "URI:" + url}});
    };
    const auto pointingToName = [&](std::string_view name) {
        // Writes the extension by hand: a sequence of points, with one point that nests a [0]
        // distribution point, a [0] full name and a [4] directory name.
        der::Writer out;
        const auto fullName = [&] { out.write(der::explicitTag(4), DistinguishedName::fromString(name).der()); };
        const auto point = [&] { out.nest(der::explicitTag(0), [&] { out.nest(der::explicitTag(0), fullName); }); };
        out.nest(der::kSequence, [&] { out.nest(der::kSequence, point); });
        return issue(root, {{"crlDistributionPoints", "DER:" + toHex(out.view())}});
    };
    // With %20 as a blank and %2C as a comma, the entry is cn=Shard 1,o=zelssl.
    const std::string path = "/cn=Shard%201%2Co=zelssl?certificateRevocationList;binary?sub?(cn=*)";
    const Identity byName = pointingToName("CN=Shard 1,O=zelssl");
    const Identity byUrl = pointing(concat("ldap://127.0.0.1:", port, path));
    const Identity elsewhere = pointing(concat("ldap://127.0.0.1:", freePort(), path));
    const Identity goodCa = root.issueCa({.key = KeyKind::P256}), revokedCa = root.issueCa({.key = KeyKind::P256});
    // Test Root has just an authority list, with the revoked CA on it; the end certificates are
    // listed in Shard 1 alone.
    const Directory directory({{"Test Root", {}, makeCrl(root, {.revoked = {revokedCa}})},
                               {"Shard 1", makeCrl(root, {.revoked = {byName, byUrl, elsewhere}})}},
                              port);

    Environment anyServer;
    anyServer.client().set(ZEL_LDAP_SERVER, "URI").set(ZEL_LDAP_USER, kManager).set(ZEL_LDAP_USER_PW, kPassword);
    EXPECT_EQ(judge(anyServer, byUrl), kRevoked);
    EXPECT_EQ(judge(anyServer, elsewhere), kNoCrl);
    // The login is for configured servers, so one that a certificate names must not see it. The
    // filter in the URL is not passed on either.
    EXPECT_THAT(directory.log(), testing::Not(testing::AnyOf(HasSubstr("manager"), HasSubstr("(cn=*)"))));

    withServers(env, {port});
    EXPECT_EQ(judge(env, byName), kRevoked);
    EXPECT_EQ(judge(env, elsewhere), kRevoked) << "the configured server stands in for the URL's";
    EXPECT_EQ(judge(env, pointingToName("CN=Absent,O=zelssl")), kNoCrl);
    EXPECT_EQ(judge(env, issue(revokedCa)), kRevoked);
    const Socket socket(env);
    // The CA itself is not revoked, but the directory has no list from it, so the subject on
    // record is that of the certificate below it.
    EXPECT_EQ(judge(socket, issue(goodCa)), kUndetermined);
    EXPECT_EQ(socket.get(ZEL_UNKNOWNREVOCATIONSTATUS_SUBJECT), terminated("CN=localhost"));
}

TEST(LdapUrl, RefusesWhatCouldNameAnotherServerOrEntry) {
    // To libldap a blank or comma starts another URL, ldapi means a local socket, and a decoded
    // zero byte would cut the name short in a C string. The last three have broken escapes.
    for (const char* url : {"ldapi://%2Frun%2Fldapi/o=x", "ldap://a b/o=x", "ldap://a,ldapi:/o=x", "ldap://a/o=x%00y",
                            "ldap://a/o=%4", "ldap://a/o=%zz", "ldap://a/o=%"}) {
        EXPECT_FALSE(LdapUrl::parse(url)) << url;
    }
    // The name is split off before it is decoded, or the escaped question mark would end it.
    EXPECT_EQ(LdapUrl::parse("LDAP:///cn=a%3Fb")->dn, "cn=a?b");
}

TEST_F(Ldap, InitialisationReportsBadSettings) {
    const Directory directory(entries);
    const int dead = freePort();
    const auto init = [](std::initializer_list<int> ports, const std::function<void(Environment&)>& configure) {
        Environment tried;
        configure(withServers(tried, ports));
        return tried.init();
    };
    const auto required = [](Environment& e) { e.set(ZEL_LDAP_REQUIRED_AT_INIT, ZEL_INIT_CRL_LDAP_REQUIRED_ON); };
    const auto loggingIn = [&](const char* password) {
        // Captures copies, because loggingIn has returned by the time this runs.
        return [=](Environment& e) {
            required(e.set(ZEL_LDAP_USER, kManager).set(ZEL_LDAP_USER_PW, password).set(ZEL_LDAP_SERVER_VERSION, 3));
        };
    };
    // A dead server goes unnoticed here unless one is required, and then a single live server is
    // enough.
    EXPECT_EQ(init({dead}, [](Environment&) {}), ZEL_OK);
    EXPECT_EQ(init({dead}, required), ZEL_ERROR_LDAP);
    EXPECT_EQ(init({dead, directory.port()}, required), ZEL_OK);
    EXPECT_EQ(init({directory.port()}, loggingIn(kPassword)), ZEL_OK);
    EXPECT_EQ(init({directory.port()}, loggingIn("wrong")), ZEL_ERROR_LDAP_INVALID_CREDENTIALS);
    EXPECT_EQ(init({dead}, [](Environment& e) { e.set(ZEL_LDAP_SERVER_VERSION, 4); }), ZEL_INVALID_PARAMETER);
    EXPECT_EQ(init({dead}, [](Environment& e) { e.set(ZEL_LDAP_DRIVER_PATH, "libabsent.so"); }), ZEL_ERROR_LOAD_ZELLIB);
}

TEST_F(Ldap, FailsOverAndGoesBackAfterThePeriod) {
    const int firstPort = freePort();
    std::optional<Directory> second(entries);
    Environment impatient;
    // A period of 0 lets this environment try the first server again at once, while env stays with
    // the second until the default period is over.
    withServers(impatient, {firstPort, second->port()}).set(ZEL_LDAP_FAILOVER_RECONNECTION_PERIOD, 0);
    withServers(env, {firstPort, second->port()}).set(ZEL_TRACE_FULL_CRL);
    const Trace trace;
    EXPECT_EQ(judge(env, revoked), kRevoked);
    EXPECT_EQ(judge(impatient, revoked), kRevoked);
    EXPECT_THAT(trace.text,
                HasSubstr(concat("Server: 127.0.0.1,Port: ", firstPort,
                                 ",Search timeout (zero means none): 0,Version: 2,User: ,Init call back set "
                                 "0,Tracing full CRL? 0.  connection failed\n")));
    EXPECT_THAT(trace.text, HasSubstr("Tracing full CRL? 1.  connection succeed\n"));
    EXPECT_THAT(trace.text, HasSubstr(hexdump("CRL", entries[0].crl)));

    const Directory first(entries, firstPort);
    EXPECT_EQ(judge(env, good), kGood);
    EXPECT_EQ(first.searches(), 0U);
    EXPECT_EQ(judge(impatient, good), kGood);
    EXPECT_EQ(first.searches(), 1U);

    second.reset();
    // The two texts differ by one blank and are expected in this order. The first server would
    // answer by now, but env still leaves it alone.
    for (const char* complaint : {"Ran out of LDAPservers to query.", "Ran out of LDAP servers to query."}) {
        const Socket socket(env);
        EXPECT_EQ(judge(socket, good), kNoDirectory);
        EXPECT_THAT(socket.get(ZEL_VALIDATION_LOG), HasSubstr(complaint));
    }
}

TEST_F(Ldap, ALoneServerIsTriedAgainAtOnce) {
    const int port = freePort();
    EXPECT_EQ(judge(withServers(env, {port}), good), kNoDirectory);
    // Each round stops the server at its end, so the second also starts from a broken connection.
    // With no other server to turn to, there is no period to wait out.
    for (int restart = 0; restart < 2; ++restart) {
        const Directory directory(entries, port);
        EXPECT_EQ(judge(env, revoked), kRevoked);
    }
    EXPECT_EQ(judge(env, good), kNoDirectory);
}

TEST_F(Ldap, ASilentServerRunsIntoTheTimeouts) {
    // Takes connections but answers nothing, so the wait for an answer has to time out.
    const Listener silent;
    EXPECT_EQ(judgeAfterTimeout(withServers(env, {silent.port()}).set(ZEL_LDAP_CONNECT_TIMEOUT, 1), good),
              kNoDirectory);

    const Directory directory(entries);
    Environment searching;
    // Initialisation comes first, while the server still answers. After the freeze the search has
    // to run into its own timeout.
    ASSERT_EQ(withServers(searching, {directory.port()}).set(ZEL_LDAP_SEARCH_TIMEOUT, 1).init(), ZEL_OK);
    directory.freeze();
    EXPECT_EQ(judgeAfterTimeout(searching, good), kNoDirectory);
}

TEST_F(Ldap, CachesAListForItsLifetime) {
    const Directory directory(entries);
    withServers(env, {directory.port()}).set(ZEL_CRL_CACHE_ENTRY_LIFETIME, 3);
    EXPECT_EQ(judge(env, good), kGood);
    EXPECT_EQ(judge(env, revoked), kRevoked);
    EXPECT_EQ(directory.searches(), 1U);
    EXPECT_EQ(env.get(ZEL_CRLCACHE_STATS),
              terminated("CRL cache via LDAP server: size=32, entries=1, hits=1, misses=1\n"
                         "CRL cache via CDP URI:     cache unused."));
    // As long as the lifetime of 3 seconds, so the entry has expired and the list is fetched anew.
    sleepMilliseconds(3000);
    EXPECT_EQ(judge(env, good), kGood);
    EXPECT_EQ(directory.searches(), 2U);
}

TEST_F(Ldap, UsesTheConnectionThatTheApplicationOpens) {
    // The callback is a plain function pointer and cannot capture, so library and port are static.
    static const DynamicLibrary library({}, {"libldap.so"});
    static int port;
    const Directory directory(entries);
    port = directory.port();
    const zel_ldap_init_callback open = [](zel_handle, zel_ldap_init_parameters* parameters, int*) {
        const auto initialize = reinterpret_cast<decltype(&ldap_initialize)>(library.find("ldap_initialize"));
        LDAP* connection = nullptr;
        const int result = initialize(&connection, concat("ldap://", parameters->host, ':', port).c_str());
        parameters->connection = connection;
        return result;
    };
    // Nothing listens on the configured port, so the verdict can come only over the connection
    // made by the callback, which uses the directory's real port.
    EXPECT_EQ(judge(withServers(env, {freePort()}).set(ZEL_LDAP_INIT, open), revoked), kRevoked);
}

}  // namespace
}  // namespace zel::test
