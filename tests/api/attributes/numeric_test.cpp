/*
 * Pins the numeric attributes with one table of defaults and limits for environments, then with
 * tests for what the table cannot say. The first test walks the table and checks each row against
 * all others, which also shows that no two ids share storage. The rest cover what a socket holds
 * for itself, the order in which arguments are checked, values that act on other attributes, and
 * the server list that is filled through a moving index.
 */
#include <climits>
#include <map>

#include "api/attributes/helpers.h"

namespace zel::test {
namespace {

// Both limits are inclusive, and a row that leaves them out, such as 305, takes 0 to INT_MAX.
struct Range {
    int id;
    // May lie outside the limits: 307 starts at -1 but accepts only 0 to 86400, so a default
    // cannot always be set again.
    int initial;
    int lowest = 0;
    int highest = INT_MAX;
};

// By number, for those are what compiled applications hold.
constexpr Range kEnvironmentNumbers[] = {
    {301, 100, 0, 100},
    {302, 86400, 0, 86400},
    {303, 389, INT_MIN},
    {304, 256, 0, 2047},
    {305, 512},
    {307, -1, 0, 86400},
    {308, 0},
    {309, 0},
    {310, 0},
    {312, 0, INT_MIN},
    {313, 0, 0, 2},
    {314, 2, INT_MIN},
    {315, 20480, 100},
    {316, 204800, 100},
    {317, 0, INT_MIN},
    {318, 30},
    {319, 30},
    {320, 131072},
    {322, 0},
    {324, 0},
    {325, 0},
    {326, 0},
    {327, 0},
    {328, 0, 0, 5},
    {329, 0, 0, 3},
    {331, 0, INT_MIN},
    {332, 0, 1, 256},
    {334, -1, INT_MIN},
    {335, 0},
    {336, 0},
    {337, 300, 1, 86400},
    {338, 30, 1},
    {339, 0},
    {340, 0},
    {341, 8192, 0, 131064},
    {342, 2048, 1024},
    {343, 0},
    {344, 35},
    {345, 10},
    {347, 2, 1, 32},
    {348, 0},
    {349, 3600, 0, 86400},
    {350, 0, 0, 16384},
    {351, 0, 0, 16384},
    {352, 2, 0, 16},
    {355, 0},
};

TEST(NumericAttributes, HaveTheirDefaultAndRangeAndAFieldOfTheirOwn) {
    for (const Range& range : kEnvironmentNumbers) {
        SCOPED_TRACE(range.id);
        const auto id = static_cast<zel_numeric_id>(range.id);
        Environment env;
        EXPECT_EQ(env.set(id, range.lowest).get(id), range.lowest);
        env.set(id, range.highest);
        // Worked out in 64 bits, because one below INT_MIN or above INT_MAX would overflow an int.
        for (const int64_t outside : {int64_t{range.lowest} - 1, int64_t{range.highest} + 1}) {
            // A limit at the end of int has no neighbour to try. For 305 the loop tries -1 and
            // skips 2147483648, and for 303 it skips both.
            if (!std::in_range<int>(outside)) continue;
            EXPECT_EQ(zel_attribute_set_numeric_value(env, id, outside), ZEL_ATTRIBUTE_INVALID_NUMERIC_VALUE);
        }
        for (const Range& other : kEnvironmentNumbers) {
            // The row under test is recognised by its address. It must still hold its highest
            // value after the refused sets, and the others their defaults, so two ids with one
            // field between them would fail here.
            EXPECT_EQ(env.get(static_cast<zel_numeric_id>(other.id)), &other == &range ? range.highest : other.initial)
                << other.id;
        }
    }
}

TEST(NumericAttributes, ASocketHasItsOwnFew) {
    Environment env;
    Socket socket(env.client().set(ZEL_SKIO_TIMEOUT, 70).set(ZEL_CERT_PENDING_EXPIRY_DAYS, 9));
    std::map<int, int> readable;
    std::set<int> settable;
    for (int id = 299; id <= 356; ++id) {
        // Reads before it writes, so the map holds what the socket began with and not the 1 set on
        // the next line.
        if (int value = 0; zel_attribute_get_numeric_value(socket, id, &value) == ZEL_OK) readable[id] = value;
        if (zel_attribute_set_numeric_value(socket, id, 1) != ZEL_ATTRIBUTE_INVALID_ID) settable.insert(id);
    }
    // 310 shows the 70 given to the environment, so the socket took it over. 338 reads 0 here,
    // although its default in an environment is 30.
    EXPECT_EQ(readable,
              (std::map<int, int>{
                  {300, 0}, {310, 70}, {311, 0}, {330, 0}, {334, -1}, {338, 0}, {346, 0}, {353, 0}, {354, 0}}));
    EXPECT_EQ(settable, (std::set{300, 310, 334, 338}));
    // The loop left a 1 on the socket, and the environment keeps its 70.
    EXPECT_EQ(socket.get(ZEL_SKIO_TIMEOUT), 1);
    EXPECT_EQ(env.get(ZEL_SKIO_TIMEOUT), 70);
}

TEST(NumericAttributes, ChecksComeInOrder) {
    int value = 77;
    // The three calls go from more to fewer mistakes: the result pointer is judged first, then the
    // handle, and the id 0 is not reached.
    EXPECT_EQ(zel_attribute_get_numeric_value(nullptr, 0, nullptr), ZEL_INVALID_PARAMETER);
    EXPECT_EQ(zel_attribute_get_numeric_value(nullptr, 0, &value), ZEL_INVALID_HANDLE);
    EXPECT_EQ(zel_attribute_set_numeric_value(nullptr, 0, 0), ZEL_INVALID_HANDLE);
    EXPECT_EQ(zel_attribute_set_numeric_value(Environment(), ZEL_FD, 0), ZEL_ATTRIBUTE_INVALID_ID);

    OpenedSocket opened;
    EXPECT_EQ(zel_attribute_set_numeric_value(opened.env, 0, 0), ZEL_INVALID_STATE);
    EXPECT_EQ(zel_attribute_get_numeric_value(opened.env, ZEL_LDAP_SERVER_INDEX, &value), ZEL_ATTRIBUTE_INVALID_ID);
    EXPECT_EQ(zel_attribute_get_numeric_value(opened.socket, ZEL_MTU, &value), ZEL_INVALID_STATE);
    // The two failed reads above left the caller's variable alone.
    EXPECT_EQ(value, 77);
    // This one can still be set after init, unlike the id 0 tried above.
    opened.env.set(ZEL_SSL_EXTN_SESSIONTICKET_KEY_LIFETIME, 5);
}

TEST(NumericAttributes, SomeDependOnOthers) {
    Environment env;
    EXPECT_EQ(zel_attribute_set_numeric_value(env, ZEL_SSL_EXTN_MAXFRAGMENT_SIZE, 8192),
              ZEL_ATTRIBUTE_INVALID_NUMERIC_VALUE);
    // 16384 is accepted but reads back as 0, and the SSLv2 hello stays on. A smaller size such as
    // 1024 is kept and turns off both that hello and SSLv2.
    EXPECT_EQ(env.set(ZEL_SSL_EXTN_MAXFRAGMENT_SIZE, 16384).get(ZEL_SSL_EXTN_MAXFRAGMENT_SIZE), 0);
    EXPECT_EQ(env.get(ZEL_SSLV2HELLO_ENABLE), ZEL_TRUE);
    EXPECT_EQ(env.set(ZEL_SSL_EXTN_MAXFRAGMENT_SIZE, 1024).get(ZEL_SSL_EXTN_MAXFRAGMENT_SIZE), 1024);
    EXPECT_EQ(env.get(ZEL_SSLV2HELLO_ENABLE), ZEL_FALSE);
    EXPECT_EQ(env.get(ZEL_PROTOCOL_SSLV2), ZEL_PROTOCOL_SSLV2_OFF);

    EXPECT_EQ(env.set(ZEL_SSL_EXTN_EXTENDEDRANDOM_CRITICAL_SIZE, 48).get(ZEL_SSL_EXTN_EXTENDEDRANDOM_SIZE), 48);
    env.set(ZEL_MAX_SSL_MESSAGE_SIZE, 7);
    EXPECT_EQ(zel_attribute_set_numeric_value(env, ZEL_SSL_EXTN_SESSIONTICKET_MAX_SIZE, 0),
              ZEL_ATTRIBUTE_INVALID_NUMERIC_VALUE);
}

TEST(NumericAttributes, LdapServersAreAddedOneAfterTheOther) {
    Environment env;
    const auto select = [&](int index) { return zel_attribute_set_numeric_value(env, ZEL_LDAP_SERVER_INDEX, index); };
    // Set before any index is selected, the port lands on the first server, as the read after
    // select(1) shows.
    env.set(ZEL_LDAP_SERVER_PORT, 636);
    EXPECT_EQ(select(2), ZEL_ATTRIBUTE_INVALID_NUMERIC_VALUE) << "the first server has no name yet";
    EXPECT_EQ(select(1), ZEL_OK);
    EXPECT_EQ(env.set(ZEL_LDAP_SERVER, "Uri").get(ZEL_LDAP_SERVER), "URI");
    EXPECT_EQ(env.get(ZEL_LDAP_SERVER_PORT), 636);

    EXPECT_EQ(select(2), ZEL_OK);
    // A newly selected server starts blank, with the default port and not the 636 of the one
    // before.
    EXPECT_EQ(env.get(ZEL_LDAP_SERVER), "");
    EXPECT_EQ(env.get(ZEL_LDAP_SERVER_PORT), 389);
    // The second server is selected and has no name yet. Going back is refused, and so is skipping
    // ahead.
    for (const int index : {0, 1, 4}) EXPECT_EQ(select(index), ZEL_ATTRIBUTE_INVALID_NUMERIC_VALUE);
}

}  // namespace
}  // namespace zel::test
