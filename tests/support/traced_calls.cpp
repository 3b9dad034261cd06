/*
 * Runs a test's conversation with tracing on and turns what is traced into lines that tests can
 * compare: "> name" for an entry, "< name" for an exit and "! text" for an error. Records come
 * either from a hook, sorted by thread, or from a trace file that is parsed afterwards, which
 * yields entries and exits alone. Other helpers build the expected lines, look for them as an
 * unbroken run, and check that entries and exits pair up. The filter and the hook belong to the
 * whole process, so two captures must not overlap.
 */
#include "support/traced_calls.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "common/trace.h"
#include "support/handles.h"
#include "support/temp_dir.h"

namespace zel::test {
namespace {

std::map<std::thread::id, TraceRecords> tracedByThread(const std::function<void()>& converse, uint32_t shownLevels) {
    std::mutex mutex;
    std::map<std::thread::id, TraceRecords> byThread;
    ZELTrace::setFilter(ZELTrace::kEverything, ZELTrace::kEverything);
    // The hook runs on whichever thread traces and refers to the locals above. Threads that
    // `converse` starts must therefore have stopped tracing by the time it returns.
    ZELTrace::setHook([&](const TraceRecord& record) {
        std::string line;
        if (record.level == kTraceEntry || record.level == kTraceExit) {
            line = concat(record.level == kTraceEntry ? "> " : "< ", record.text);
        } else if (record.level == kTraceError) {
            // Without the source file and line that some carry.
            std::string_view text = record.text;
            // The last ", in " counts, and only if the text ends with a bracket: "no key, in
            // a.cpp[12]" becomes "no key", while "no key, in store" stays whole.
            const size_t where = text.rfind(", in ");
            if (where != std::string_view::npos && text.ends_with(']')) text = text.substr(0, where);
            line = concat("! ", text);
        } else if ((record.level & shownLevels) != 0) {
            line = record.text;
        } else {
            return;
        }
        // The line is built before the lock is taken, so threads wait for each other only while
        // the shared map changes.
        const std::lock_guard lock(mutex);
        byThread[std::this_thread::get_id()].push_back(std::move(line));
    });
    converse();
    ZELTrace::setHook({});
    return byThread;
}

bool matches(std::string_view record, std::string_view wanted) {
    // A trailing '*' makes the rest a prefix: "> read*" matches "> read" and "> readAll".
    // Elsewhere a '*' is an ordinary character.
    return wanted.ends_with('*') ? record.starts_with(wanted.substr(0, wanted.size() - 1)) : record == wanted;
}

bool hasRun(const TraceRecords& traced, const TraceRecords& wanted) {
    // An empty `wanted` gives an empty range too, so it counts as not found.
    return !std::ranges::search(traced, wanted, matches).empty();
}

testing::AssertionResult notInARow(const TraceRecords& wanted) {
    auto failure = testing::AssertionFailure() << "not traced in a row:";
    for (const std::string& record : wanted) failure << "\n  " << record;
    return failure;
}

}  // namespace

TraceRecords callsTracedBy(const std::function<void()>& converse, uint32_t shownLevels) {
    // Indexing the map gives an empty list if the calling thread traced nothing.
    return std::move(tracedByThread(converse, shownLevels)[std::this_thread::get_id()]);
}

std::vector<TraceRecords> callsTracedByEachThread(const std::function<void()>& converse, uint32_t shownLevels) {
    std::vector<TraceRecords> records;
    // The map is ordered by thread id, so the position of a list says nothing about which thread
    // started first.
    for (auto& [thread, traced] : tracedByThread(converse, shownLevels)) records.push_back(std::move(traced));
    return records;
}

std::string traceFileOf(const std::function<void()>& converse, uint32_t components, uint32_t levels) {
    const TempDir folder;
    const std::string file = folder.path("trace");
    EXPECT_EQ(zel_start_trace(file.c_str(), components, levels), ZEL_TRACE_STARTED);
    converse();
    // Tracing stops before the file is read, and the text is read before `folder` goes out of
    // scope and removes it.
    zel_stop_trace();
    return readFile(file);
}

TraceRecords callsInTraceFile(const std::string& text) {
    TraceRecords records;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // The time, the thread, the component, the level and the place come before the text.
        std::istringstream fields(line);
        std::string time, thread, component, level, place, name;
        fields >> time >> thread >> component >> level >> place;
        // Takes the rest of the line, so a name that contains spaces stays whole.
        std::getline(fields >> std::ws, name);
        // The level is read as hexadecimal and compared as a whole, so lines of any other level,
        // or with no number there, are dropped.
        const unsigned long value = std::strtoul(level.c_str(), nullptr, 16);
        if (value == kTraceEntry) records.push_back("> " + name);
        if (value == kTraceExit) records.push_back("< " + name);
    }
    return records;
}

// Nesting gives the order of a real trace: `call("a", call("b", {}))` is "> a", "> b", "< b", "<
// a".
TraceRecords call(const std::string& name, const TraceRecords& within) {
    TraceRecords records{"> " + name};
    records.insert(records.end(), within.begin(), within.end());
    records.push_back("< " + name);
    return records;
}

TraceRecords concatenated(std::initializer_list<TraceRecords> parts) {
    TraceRecords records;
    for (const TraceRecords& part : parts) records.insert(records.end(), part.begin(), part.end());
    return records;
}

testing::AssertionResult holdsInARow(const TraceRecords& traced, const TraceRecords& wanted) {
    if (hasRun(traced, wanted)) return testing::AssertionSuccess();
    return notInARow(wanted);
}

testing::AssertionResult holdsInARow(const std::vector<TraceRecords>& byThread, const TraceRecords& wanted) {
    // The run has to lie within one thread's records; pieces spread over several threads do not
    // count.
    const auto holds = [&](const TraceRecords& traced) { return hasRun(traced, wanted); };
    if (std::ranges::any_of(byThread, holds)) return testing::AssertionSuccess();
    return notInARow(wanted);
}

testing::AssertionResult nestsProperly(const TraceRecords& records) {
    // A stack of the calls not yet left. Whatever does not start with '>' is taken as an exit, so
    // the records should hold entries and exits only. For "> a", "> b", "< a" the last finds "b"
    // on top and fails.
    std::vector<std::string_view> open;
    for (const std::string& record : records) {
        const std::string_view name = std::string_view(record).substr(2);
        if (record[0] == '>') {
            open.push_back(name);
        } else if (open.empty() || open.back() != name) {
            return testing::AssertionFailure()
                   << "\"" << name << "\" exits where " << (open.empty() ? "nothing" : open.back()) << " is open";
        } else {
            open.pop_back();
        }
    }
    if (!open.empty()) return testing::AssertionFailure() << "\"" << open.back() << "\" never exits";
    return testing::AssertionSuccess();
}

}  // namespace zel::test
