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
/// The clock of the party that is acting.
void advanceClock(int64_t milliseconds);

/// Whose random bytes and clock the calls that follow draw on. The end under test has its own, so that what it draws
/// and reads does not depend on how much its peer drew before: a recorded peer then fits it in every run.
enum class Party { Tested, Peer };
void actAs(Party party);

/// Makes RSA, DSA and ECDSA signatures verify whatever they are, as if whoever holds the key had signed the input.
void acceptAllSignatures();
/// Formats every trace record, and throws it away.
void traceEverything();

}  // namespace zel::fuzz
