#pragma once

#include <span>
#include <string_view>

#include "common/escaped_list.h"
#include "platform/base/text.h"
#include "settings/soc_handle.h"

// Every attribute is one row of a table: its id and name, who takes it and when, and how it is read and written.
// attribute_calls.cpp does the checks that the rows have in common.

namespace zel::attributes {

/// The handle that an attribute call was given.
struct Target {
    explicit Target(ZELSSLEnvHandle& environment) : env(environment), settings(environment.d_settings) {}
    explicit Target(ZELSSLSocHandle& owner)
        : env(owner.d_env), settings(owner.d_settings), socket(&owner), heldConnection(owner.d_sslHandle.hold()) {}

    template <class T>
    T& operator[](T ZELSSLEnvHandle::*field) const {
        return env.*field;
    }
    template <class T>
    T& operator[](T ZELSSLConnSettings::*field) const {
        return settings.*field;
    }
    template <class T>
    T& operator[](T ZELSSLSocHandle::*field) const {
        return socket->*field;
    }
    template <class T>
    T& operator[](T LDAPServerList::Entry::*field) const {
        return env.d_ldapServerList.current().*field;
    }

    /// Whether initialisation, or the handshake, is still to come.
    bool isConfigurable() const {
        return socket ? socket->d_state == SocketState::Opened : env.d_state == EnvironmentState::Opened;
    }
    CertificateExpiryWatch& expiryWatch() const { return socket ? socket->d_certExpiry : env.d_certExpiry; }
    /// For rows marked `kConnection`.
    SSLHandle& connection() const { return *heldConnection; }

    ZELSSLEnvHandle& env;
    /// The socket's own, if this is a socket.
    ZELSSLConnSettings& settings;
    /// Null if this is an environment.
    ZELSSLSocHandle* socket = nullptr;
    /// Null unless this is a socket with a connection.
    std::shared_ptr<SSLHandle> heldConnection;
};

// Which handles take an attribute, and on what terms.
using Scope = unsigned;
constexpr Scope kEnvironment = 1 << 0;
constexpr Scope kSocket = 1 << 1;
constexpr Scope kBoth = kEnvironment | kSocket;
/// It may be set in every state.
constexpr Scope kEnvironmentAnyTime = kEnvironment | 1 << 2;
constexpr Scope kSocketAnyTime = kSocket | 1 << 3;
/// It may be set from within the client certificate callback.
constexpr Scope kSocketChoosingKey = kSocket | 1 << 4;
/// It can be read only once the environment is initialised.
constexpr Scope kInitialised = kEnvironment | 1 << 5;
/// It needs the socket's connection.
constexpr Scope kConnection = kSocket | 1 << 6;
/// The trace does not show the value that is set, or the one that is read.
constexpr Scope kQuietSet = 1 << 7;
constexpr Scope kQuietGet = 1 << 8;
constexpr Scope kSecret = kQuietSet | kQuietGet;
/// A null callback is refused before the handle is looked at.
constexpr Scope kRequired = 1 << 9;

/// A getter's answer: a value, or the status that says why there is none.
template <class Value>
struct Reading {
    Reading(Value answer) : value(std::move(answer)) {}
    static Reading refused(zel_status reason) {
        Reading reading{Value{}};
        reading.status = reason;
        return reading;
    }

    Value value;
    int status = ZEL_OK;
};

/// What a buffer getter hands out. The default is no value at all.
struct Buffer {
    /// The handle keeps the copy, with a zero byte after it, until the attribute reads differently.
    static Buffer copy(ByteView bytes) {
        Buffer buffer;
        buffer.copied.reserve(bytes.size() + 1);
        append(buffer.copied, bytes);
        buffer.copied.push_back(0);
        buffer.length = bytes.size();
        return buffer;
    }
    static Buffer copy(std::string_view text) { return copy(asBytes(text)); }
    static Buffer copyUnlessEmpty(ByteView bytes) { return bytes.empty() ? Buffer() : copy(bytes); }
    static Buffer copyUnlessEmpty(std::string_view text) { return copyUnlessEmpty(asBytes(text)); }
    /// For storage that lasts until the attribute is set again.
    static Buffer lend(ByteView bytes) { return {bytes.empty() ? nullptr : bytes.data(), {}, bytes.size()}; }

    /// Makes the length of a copy count its zero byte.
    Buffer withTerminator() && {
        length = copied.size();
        return std::move(*this);
    }

    const uint8_t* lent = nullptr;
    SecretBytes copied;
    size_t length = 0;
};

/// Either function is null if the attribute works in one direction only. A setter returns a public status.
template <class Read, class Written>
struct Accessors {
    Reading<Read> (*get)(const Target&) = nullptr;
    int (*set)(const Target&, Written) = nullptr;

    constexpr Accessors readOnly() const { return {get, nullptr}; }
    constexpr Accessors writeOnly() const { return {nullptr, set}; }
};

template <class Access>
struct Attribute {
    constexpr bool has(Scope terms) const { return (scope & terms) == terms; }

    int id;
    /// Null for the few that the trace shows by number.
    const char* name;
    Scope scope;
    Access access;
};

/// The id and name of a row.
#define NAMED(id) id, #id

using IntAccessors = Accessors<int, int>;
using IntAttribute = Attribute<IntAccessors>;
/// A setter can tell a null value from an empty one by its `data()`.
using BufferAccessors = Accessors<Buffer, std::string_view>;
using BufferAttribute = Attribute<BufferAccessors>;

template <class Row>
using Table = std::span<const Row>;

extern const Table<IntAttribute> kNumericSettings;
extern const Table<IntAttribute> kConnectionNumbers;
extern const Table<IntAttribute> kValidationNumbers;

extern const Table<IntAttribute> kSwitches;
extern const Table<IntAttribute> kSecurityModes;
extern const Table<IntAttribute> kConnectionEnums;

extern const Table<BufferAttribute> kTextSettings;
extern const Table<BufferAttribute> kNegotiationLists;
extern const Table<BufferAttribute> kEnvironmentReports;
extern const Table<BufferAttribute> kTicketKeyBuffers;
extern const Table<BufferAttribute> kConnectionBuffers;
extern const Table<BufferAttribute> kValidationBuffers;

/// The row of an id; null if that kind of attribute has none.
const IntAttribute* findNumericAttribute(int id);
const IntAttribute* findEnumAttribute(int id);
const BufferAttribute* findBufferAttribute(int id);

/// Keeps an empty value from a setter.
template <auto Set>
int refuseEmpty(const Target& target, std::string_view value) {
    return value.empty() ? ZEL_ATTRIBUTE_INVALID_LENGTH : Set(target, value);
}

}  // namespace zel::attributes
