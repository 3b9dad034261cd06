#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zel::test {

/// The records that `converse` traces on this thread, a line each: "> " or "< " and the name of a function as it is
/// entered or left, and "! " and the text of an error record. Other records carry handles, times and random bytes,
/// which differ from run to run; those of the levels in `shownLevels` come as their text alone.
std::vector<std::string> callsTracedBy(const std::function<void()>& converse, uint32_t shownLevels = 0);

}  // namespace zel::test
