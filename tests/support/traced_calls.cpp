#include "support/traced_calls.h"

#include <thread>

#include "common/trace.h"

namespace zel::test {

std::vector<std::string> callsTracedBy(const std::function<void()>& converse, uint32_t shownLevels) {
    std::vector<std::string> lines;
    const std::thread::id self = std::this_thread::get_id();
    ZELTrace::setFilter(ZELTrace::kEverything, ZELTrace::kEverything);
    ZELTrace::setHook([&](const TraceRecord& record) {
        if (std::this_thread::get_id() != self) return;
        if (record.level == kTraceEntry || record.level == kTraceExit) {
            lines.push_back(concat(record.level == kTraceEntry ? "> " : "< ", record.text));
        } else if (record.level == kTraceError) {
            // Without the source file and line that some carry.
            std::string_view text = record.text;
            const size_t where = text.rfind(", in ");
            if (where != std::string_view::npos && text.ends_with(']')) text = text.substr(0, where);
            lines.push_back(concat("! ", text));
        } else if ((record.level & shownLevels) != 0) {
            lines.emplace_back(record.text);
        }
    });
    converse();
    ZELTrace::setHook({});
    return lines;
}

}  // namespace zel::test
