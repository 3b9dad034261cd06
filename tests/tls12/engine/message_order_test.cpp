// The order table draws itself for the documentation.

#include <gmock/gmock.h>

#include <regex>
#include <sstream>

#include "platform/base/text.h"
#include "tls12/engine/message_order.h"
#include "wire/tls12/names.h"

namespace zel::test {
namespace {

TEST(Tls12MessageOrder, ThePictureOfEachRoleDrawsEveryStepOfItsTable) {
    const std::regex line(R"((\w+) --> (\w+|\[\*\]): (\w+))");
    for (const bool server : {false, true}) {
        SCOPED_TRACE(server ? "server" : "client");
        const std::string picture = messageOrderPicture(server);
        std::istringstream lines(picture);
        for (std::string text; std::getline(lines, text);) EXPECT_TRUE(std::regex_match(text, line)) << text;
        for (const OrderStep& step : orderSteps(server)) {
            EXPECT_THAT(picture,
                        testing::HasSubstr(concat(": ", zelsslProtocolDissector::handshakeTypeName(step.type), '\n')));
        }
    }
}

}  // namespace
}  // namespace zel::test
