// One program for all targets: zelssl-fuzz --target=NAME [libFuzzer's arguments]. Without a target it lists them;
// with --write-seeds=FOLDER it writes the target's seeds there.

#include <cstdio>
#include <random>

#include "fuzz/cast.h"
#include "fuzz/der_mutator.h"
#include "fuzz/stand_ins.h"
#include "fuzz/target.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace zel::fuzz {
namespace {

Target chosen;
/// The mutator draws on these. As files, libFuzzer would drop most of them for covering the same code.
std::vector<Bytes> seeds;

std::vector<Target> allTargets() {
    std::vector<Target> targets = connectionTargets();
    std::ranges::copy(documentTargets(), std::back_inserter(targets));
    targets.push_back(attributeTarget());
    return targets;
}

std::string option(std::span<char*> arguments, std::string_view prefix) {
    for (const std::string_view argument : arguments) {
        if (argument.starts_with(prefix)) return std::string(argument.substr(prefix.size()));
    }
    return {};
}

/// For a merge to take as covered already, since the mutator brings them in anyway.
[[noreturn]] void writeSeeds(const std::string& folder) {
    for (size_t index = 0; index < seeds.size(); ++index) {
        const std::string path = folder + "/seed-" + std::to_string(index);
        FILE* file = std::fopen(path.c_str(), "wb");
        check(file && std::fwrite(seeds[index].data(), 1, seeds[index].size(), file) == seeds[index].size() &&
                  std::fclose(file) == 0,
              "a seed can be written");
    }
    std::exit(EXIT_SUCCESS);
}

void start(std::span<char*> arguments) {
    const std::string name = option(arguments, "--target=");
    for (const Target& target : allTargets()) {
        if (name.empty()) std::puts(target.name.c_str());
        if (name == target.name) chosen = target;
    }
    if (name.empty()) std::exit(EXIT_SUCCESS);
    check(chosen.run != nullptr, "the target exists");

    installStandIns();
    Cast::get();
    seeds = chosen.seeds();
    if (const std::string folder = option(arguments, "--write-seeds="); !folder.empty()) writeSeeds(folder);
}

size_t mutate(MutableByteView room, size_t size, std::mt19937 random) {
    const auto put = [&](const Bytes& input) {
        if (input.size() > room.size()) return false;
        std::ranges::copy(input, room.begin());
        size = input.size();
        return true;
    };
    constexpr size_t kShortestUseful = 4;
    if (size < kShortestUseful || random() % 8 == 0) {
        if (put(seeds[random() % seeds.size()]) && random() % 2 == 0) return size;
    }
    if (random() % 4 != 0) {
        const std::optional<Bytes> mutated = mutateDer(room.first(size), random());
        if (mutated && put(*mutated)) return size;
    }
    return LLVMFuzzerMutate(room.data(), size, room.size());
}

}  // namespace

void check(bool condition, std::string_view what) {
    if (condition) return;
    std::fprintf(stderr, "ERROR: it does not hold that %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

}  // namespace zel::fuzz

/// A report leaves out where its memory was allocated and freed: recording that stack for every allocation takes a
/// tenth of an input's time. Detection is the same, and ASAN_OPTIONS=malloc_context_size=30 brings the stacks back when
/// a finding is replayed.
/// Every exception thrown marks the fake stack that finds uses after return for collection, and the next call scans
/// all of it: at its default size of a MiB, the scans took up to a tenth of an input's time. At 256 KiB they take
/// about a third of that, and a returned frame of the smallest size still waits for 4,096 others before it is used
/// again.
extern "C" const char* __asan_default_options() {
    return "malloc_context_size=0:max_uar_stack_size_log=18";
}

extern "C" int LLVMFuzzerInitialize(int* count, char*** arguments) {
    zel::fuzz::start({*arguments, static_cast<size_t>(*count)});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zel::fuzz::resetStandIns();
    zel::fuzz::chosen.run({data, size});
    // Whatever an input leaves allocated makes libFuzzer check the whole heap for leaks, which takes longer than the
    // input itself: so the stand-ins let go of theirs.
    zel::fuzz::resetStandIns();
    zel::fuzz::answerHttpWith({});
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    return zel::fuzz::mutate({data, maxSize}, size, std::mt19937(seed));
}
