/*
 * Pins the public status numbers and their texts, the mapping of internal codes to them, and the
 * splitting and joining of escaped lists. A code may map differently when returned and when
 * thrown: -11 becomes 410 in the first case and 12 in the second.
 */
#include <gtest/gtest.h>

#include "common/escaped_list.h"
#include "common/exception.h"
#include "common/status.h"
#include "zelssl.h"

namespace zel {
namespace {

TEST(Status, TextsAndFallback) {
    EXPECT_STREQ(zel_strerror(0), "ZEL_OK");
    EXPECT_STREQ(zel_msgerror(0), "Function completed with no error");
    EXPECT_STREQ(zel_strerror(503), "ZEL_ERROR_SSL_CLOSED");
    // A code can have a name of its own and still share a general text.
    EXPECT_STREQ(zel_msgerror(503), "Internal error");
    EXPECT_STREQ(zel_strerror(575074), "ZELVAL_ERROR_INCORRECT_SIGALG");
    for (const int unnamed : {-20, 16, 1601, 1602, 1603}) EXPECT_STREQ(zel_msgerror(unnamed), "Error value unknown");
}

TEST(Status, ReturnedCodesBecomePublic) {
    // Codes such as 5 and 420 pass unchanged, while 201 becomes 3 although its neighbour 202
    // stays.
    const std::pair<int, int> cases[] = {
        {0, 0},     {-20, 4}, {-152, 14}, {-30, 502}, {-150, 550}, {-29, 3},   {-11, 410},    {-10011, 410},   {5, 5},
        {420, 420}, {2, 3},   {-3, 3},    {201, 3},   {202, 202},  {442, 442}, {-10032, 446}, {575009, 575009}};
    for (const auto& [code, status] : cases) EXPECT_EQ(old2newerr(Result::fromCode(code)), status) << code;
}

TEST(Status, ThrownCodesBecomePublic) {
    const std::pair<int, int> cases[] = {{1, 1},        {5, 5},        {-11, 12},     {-29, 12},     {-25, 401},
                                         {-10011, 410}, {-10032, 12},  {574006, 202}, {574016, 408}, {574018, 12},
                                         {574019, 103}, {575005, 11},  {575009, 12},  {575010, 8},   {575018, 401},
                                         {575026, 12},  {575044, 427}, {577002, 440}, {577014, 432}, {82313222, 10},
                                         {-40, 421},    {-41, 422}};
    for (const auto& [code, status] : cases) {
        EXPECT_EQ(old2newerr(catchToResult([code = code] { throw ZELSSLException(code, ""); })), status) << code;
    }
    EXPECT_EQ(old2newerr(catchToResult([] { throw std::bad_alloc(); })), 4);
    // A thrown int has a status of its own, whatever its value means elsewhere; the string below
    // ends as 12.
    EXPECT_EQ(old2newerr(catchToResult([] { throw 7; })), 14);
    EXPECT_EQ(old2newerr(catchToResult([] { throw "other"; })), 12);
}

TEST(EscapedList, SplitsAndJoins) {
    using List = std::vector<std::string>;
    EXPECT_EQ(splitEscapedList("a, b,,c "), (List{"a", "b", "c"}));
    // A backslash protects a comma or a space. Before any other character, or at the end, it stays
    // as text.
    EXPECT_EQ(splitEscapedList(R"(a\,b, x\ y,p\q\)"), (List{"a,b", "x y", R"(p\q\)"}));
    EXPECT_EQ(splitEscapedList("None"), List{});
    EXPECT_EQ(splitEscapedList("NONE,"), List{"NONE"});
    // Joining escapes commas and spaces inside entries, so that splitting the result gives the
    // same entries back.
    EXPECT_EQ(joinEscapedList({"a,b", "x y", "c"}), R"(a\,b,x\ y,c)");
}

}  // namespace
}  // namespace zel
