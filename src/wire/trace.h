#pragma once

// The function trace of the formats whose decode and encode the trace names. An encode that only counts is the
// format's length, and a display's encode shows bytes that are there: neither is traced.

#include "common/trace.h"
#include "wire/data.h"

namespace zel {

/// The component of a function record that is written only when `traced`. No filter wants component 0, so without it
/// the record costs the guard's tests and writes nothing.
constexpr uint32_t traceComponentIf(bool traced) {
    return traced ? kTraceComponent : 0;
}

}  // namespace zel

/// Traces an encode into `out` as ZEL_TRACE_FUNCTION does, unless `out` writes no records.
#define ZEL_TRACE_ENCODE(out, name) \
    const ::zel::ZELFunctionTrace zelFunctionTrace(__FILE__, __LINE__, name, ::zel::traceComponentIf((out).traces()))

/// As ZEL_FIELDS, with the decode and the encode traced as "name::decode" and "name::encode". The names stand in
/// kDecodeTrace and kEncodeTrace, for whatever reads or writes the format's bytes in its place.
#define ZEL_TRACED_FIELDS(name, ...)                              \
    static constexpr const char kDecodeTrace[] = name "::decode"; \
    static constexpr const char kEncodeTrace[] = name "::encode"; \
    void decode(::zel::zelsslData& in) {                          \
        ZEL_TRACE_FUNCTION(kDecodeTrace);                         \
        in.decode(__VA_ARGS__);                                   \
    }                                                             \
    void encode(::zel::zelsslWriter& out) const {                 \
        ZEL_TRACE_ENCODE(out, kEncodeTrace);                      \
        out.encode(__VA_ARGS__);                                  \
    }
