#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

// The trace records of a conversation, a line each, and what a test expects of them. A line is "> " or "< " and the
// name of a function as it is entered or left, "! " and the text of an error record, or the text of another record.

namespace zel::test {

using TraceRecords = std::vector<std::string>;

/// The records that `converse` traces on this thread. Other records than those of functions and errors carry handles,
/// times and random bytes, which differ from run to run; only those of the levels in `shownLevels` are kept.
TraceRecords callsTracedBy(const std::function<void()>& converse, uint32_t shownLevels = 0);
/// Those of each thread that traced, apart, so that the records of ends that run side by side do not interleave.
std::vector<TraceRecords> callsTracedByEachThread(const std::function<void()>& converse, uint32_t shownLevels = 0);
/// What `converse` writes to a trace file of its own, with these components and levels on.
std::string traceFileOf(const std::function<void()>& converse, uint32_t components = ~0U, uint32_t levels = ~0U);
/// The function records of a trace file, in order.
TraceRecords callsInTraceFile(const std::string& text);

/// Entry and exit records around those of the functions called within.
TraceRecords call(const std::string& name, const TraceRecords& within = {});
TraceRecords concatenated(std::initializer_list<TraceRecords> parts);

/// Whether `traced` holds `wanted` one after another. A wanted record that ends in '*' stands for any that begins
/// with what comes before.
testing::AssertionResult holdsInARow(const TraceRecords& traced, const TraceRecords& wanted);
/// Whether one thread traced them so.
testing::AssertionResult holdsInARow(const std::vector<TraceRecords>& byThread, const TraceRecords& wanted);
/// Whether each exit closes the entry opened last, and every entry is closed.
testing::AssertionResult nestsProperly(const TraceRecords& records);

}  // namespace zel::test
