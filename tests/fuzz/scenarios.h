#pragma once

#include <variant>

#include "fuzz/cast.h"

namespace zel::fuzz {

struct Setting {
    std::variant<zel_enum_id, zel_numeric_id, zel_buffer_id> id;
    int number = ZEL_TRUE;
    std::string text = {};

    Setting(zel_enum_id id, int value = ZEL_TRUE) : id(id), number(value) {}
    Setting(zel_numeric_id id, int value) : id(id), number(value) {}
    Setting(zel_buffer_id id, std::string value) : id(id), text(std::move(value)) {}
};
using Settings = std::vector<Setting>;

enum class Resumption { None, Cache, Ticket };

/// How two ends are set up. Left alone, they complete their conversation.
struct Scenario {
    Protocol version;
    /// Empty for the default ones.
    std::string_view suite = {};
    /// Of both ends. Null for the two of the post-quantum mode.
    test::Identity Cast::*key = &Cast::rsa;
    /// Unless it is none, there is a second connection.
    Resumption resumption = Resumption::None;
    Settings both = {};
    Settings client = {};
    Settings server = {};
    /// The `zel_socket_operation` that each end runs in mid-conversation.
    uint8_t clientOperation = 0;
    uint8_t serverOperation = 0;
};

/// An input names its scenario by position, so new ones go at the end of their list.
const std::vector<Scenario>& ssl2Scenarios();
const std::vector<Scenario>& tls12Scenarios();
const std::vector<Scenario>& tls13Scenarios();
const std::vector<Scenario>& dtlsScenarios();

}  // namespace zel::fuzz
