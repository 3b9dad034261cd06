// The getters and setters of the buffer, numeric and enumerated attributes.

#include <cstring>
#include <utility>

#include "api/attributes/attribute_frame.h"
#include "api/attributes/attribute_names.h"
#include "api/attributes/readout.h"

using namespace zel;
using namespace zel::attributes;

namespace {

template <class Row>
bool serves(const Row* row, const Target& target) {
    return row && row->has(target.socket ? kSocket : kEnvironment);
}

template <class Row>
bool lacksConnection(const Row& row, const Target& target) {
    return row.has(kConnection) && !target.heldConnection;
}

template <class Row>
bool maySetLate(const Row* row, const Target& target) {
    if (!row) return false;
    if (!target.socket) return row->has(kEnvironmentAnyTime);
    return row->has(kSocketAnyTime) || (row->has(kSocketChoosingKey) && target.socket->d_inClientCertCallback);
}

template <class Row, class Value>
int write(zel_handle handle, const Row* row, Value value) {
    return withTarget(handle, [&](const Target& target) -> int {
        if (!target.isConfigurable() && !maySetLate(row, target)) return ZEL_INVALID_STATE;
        if (!serves(row, target) || !row->access.set) return ZEL_ATTRIBUTE_INVALID_ID;
        if (lacksConnection(*row, target)) return ZEL_INVALID_STATE;
        return row->access.set(target, value);
    });
}

/// Reads an attribute and passes its value to `deliver`.
template <class Row, class Deliver>
int read(zel_handle handle, const Row* row, Deliver deliver) {
    return withTarget(handle, [&](const Target& target) -> int {
        if (!serves(row, target) || !row->access.get) return ZEL_ATTRIBUTE_INVALID_ID;
        if (lacksConnection(*row, target)) return ZEL_INVALID_STATE;
        if (row->has(kInitialised) && !target.env.isInitialised()) return ZEL_INVALID_STATE;
        auto reading = row->access.get(target);
        if (reading.status == ZEL_OK) deliver(target, std::move(reading.value));
        return reading.status;
    });
}

int readInt(zel_handle handle, const IntAttribute* row, int& value) {
    return read(handle, row, [&](const Target&, int answer) { value = answer; });
}

const uint8_t* handOut(const Target& target, int id, Buffer buffer) {
    if (buffer.copied.empty()) return buffer.lent;
    if (target.socket) return AttributeReadout::of(*target.socket).keep(id, std::move(buffer.copied));
    const std::lock_guard lock(target.env.d_readoutMutex);
    return AttributeReadout::of(target.env).keep(id, std::move(buffer.copied));
}

void traceBuffer(int id, std::string_view value) {
    if (id == ZEL_PEER_ID) {
        ZEL_TRACE_INFO("PEER_ID: \n", hexdump("HEX", asBytes(value)));
    } else if (!value.empty()) {
        ZEL_TRACE_INFO(value);
    }
}

/// The attribute's name, as the row that was found for it gives it.
void traceName(int id, const BufferAttribute* row) {
    if (row && row->name) {
        ZEL_TRACE_INFO(row->name);
    } else {
        ZEL_TRACE_INFO(getAttributeName(id));
    }
}

/// The one getter that writes into the caller's buffer. Without one, it only reports the size.
int copyKeyringPassword(zel_handle handle, char* buffer, int& size) {
    return withTarget(handle, [&](const Target& target) -> int {
        if (target.socket) return ZEL_ATTRIBUTE_INVALID_ID;
        if (!target.env.d_keyringPassword.isSet()) return ZEL_OK;
        const SecretBytes password = target.env.d_keyringPassword.getPassword();
        const int room = std::exchange(size, static_cast<int>(password.size()));
        if (!buffer || room == 0) return ZEL_OK;
        if (size > room) {
            throw ZELSSLException(ZEL_ATTRIBUTE_INSUFFICIENT_BUFFER_SIZE, "ATTRIBUTE_INSUFFICIENT_BUFFER_SIZE");
        }
        std::ranges::copy(password, buffer);
        return ZEL_OK;
    });
}

/// Untraced, so that a trace hook can find its own data.
int getUserEnvironmentPointer(zel_handle handle, const char** value) {
    if (!value) return ZEL_INVALID_PARAMETER;
    if (const ZELSSLEnvHandle* environment = asEnvironment(handle)) {
        *value = static_cast<const char*>(environment->d_userEnvPtr);
    }
    return ZEL_OK;
}

}  // namespace

int zel_attribute_set_buffer(zel_handle handle, int id, const char* value, int length) {
    return attributeCall(__func__, handle, [&] {
        const BufferAttribute* row = findBufferAttribute(id);
        traceName(id, row);
        std::string_view bytes;
        if (value) {
            if (length < 0) throw ZELSSLException(ZEL_ATTRIBUTE_INVALID_LENGTH, "ATTRIBUTE_INVALID_LENGTH");
            bytes = {value, length == 0 ? std::strlen(value) : length};
            if (!row || !row->has(kQuietSet)) {
                traceBuffer(id, bytes);
                ZEL_TRACE_INFO("in_buf_size size: ", length, "\n calculated size: ", bytes.size());
            }
        }
        return write(handle, row, bytes);
    });
}

int zel_attribute_get_buffer(zel_handle handle, int id, const char** value, int* length) {
    if (id == ZEL_USER_ENVPTR) return getUserEnvironmentPointer(handle, value);
    return attributeCall(__func__, handle, [&]() -> int {
        const BufferAttribute* row = findBufferAttribute(id);
        traceName(id, row);
        if (!value || !length) return ZEL_INVALID_PARAMETER;
        if (id == ZEL_KEYRING_PW_EX) return copyKeyringPassword(handle, const_cast<char*>(*value), *length);

        *value = nullptr;
        *length = 0;
        return read(handle, row, [&](const Target& target, Buffer buffer) {
            const size_t size = buffer.length;
            *value = reinterpret_cast<const char*>(handOut(target, id, std::move(buffer)));
            *length = static_cast<int>(size);
            if (!row->has(kQuietGet)) traceBuffer(id, {*value, size});
        });
    });
}

int zel_attribute_set_numeric_value(zel_handle handle, int id, int value) {
    return attributeCall(__func__, handle, [&] {
        ZEL_TRACE_INFO(getAttributeName(id));
        ZEL_TRACE_INFO(value);
        return write(handle, findNumericAttribute(id), value);
    });
}

int zel_attribute_get_numeric_value(zel_handle handle, int id, int* value) {
    return attributeCall(__func__, handle, [&]() -> int {
        ZEL_TRACE_INFO(getAttributeName(id));
        if (!value) return ZEL_INVALID_PARAMETER;
        const int status = readInt(handle, findNumericAttribute(id), *value);
        if (status == ZEL_OK) ZEL_TRACE_INFO(*value);
        return status;
    });
}

int zel_attribute_set_enum(zel_handle handle, int id, int value) {
    return attributeCall(__func__, handle, [&] {
        ZEL_TRACE_INFO(getAttributeName(id));
        ZEL_TRACE_INFO(getEnumValueName(value));
        return write(handle, findEnumAttribute(id), value);
    });
}

int zel_attribute_get_enum(zel_handle handle, int id, int* value) {
    return attributeCall(__func__, handle, [&]() -> int {
        ZEL_TRACE_INFO(getAttributeName(id));
        if (!value) return ZEL_INVALID_PARAMETER;
        *value = ZEL_NULL;
        const int status = readInt(handle, findEnumAttribute(id), *value);
        if (status == ZEL_OK) ZEL_TRACE_INFO(getEnumValueName(*value));
        return status;
    });
}
