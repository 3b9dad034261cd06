#pragma once

#include <cstdint>

// Chance, the clocks and the world outside are replaced, so that an input does the same whenever it is run, a recorded
// message fits the handshake that it was recorded in, and nothing is ever loaded or asked over the network.

namespace zel::fuzz {

void installStandIns();
/// Before each input.
void resetStandIns();

/// Starts the random bytes afresh; different seeds give different ones.
void seedRandom(uint64_t seed);
void advanceClock(int64_t milliseconds);

/// Makes RSA, DSA and ECDSA signatures verify whatever they are, as if whoever holds the key had signed the input.
void acceptAllSignatures();
/// Formats every trace record, and throws it away.
void traceEverything();

}  // namespace zel::fuzz
