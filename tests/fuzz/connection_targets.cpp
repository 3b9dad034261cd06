// An input is four bytes (scenario, flags, the client's and the server's operation) and then either a script, which
// tampers with what one of two of our sockets sends to the other, or what the peer of the socket under test says in
// each connection (one item for each time it wrote, or waited) and a script for what the socket under test stores.

#include <map>
#include <random>

#include "fuzz/conversation.h"
#include "fuzz/scenarios.h"
#include "fuzz/stand_ins.h"
#include "fuzz/target.h"
#include "platform/base/text.h"
#include "settings/env_handle.h"
#include "support/ocsp_responder.h"

namespace zel::fuzz {
namespace {

using namespace test;

constexpr size_t kHeaderLength = 4;
/// Sets a recorded peer's connections and the script apart, and its items within each.
constexpr std::string_view kConnectionMark = "<>#<";
constexpr std::string_view kItemMark = "<>|<";
constexpr size_t kMostConnections = 2;
constexpr size_t kMostItems = 256;
/// Reading out the attributes and formatting the trace each cost more than the handshake, so each needs several bits,
/// and only a few inputs pay for them.
enum Flag : uint8_t { UsesEvents = 1, Trickles = 2, SignsAnything = 4, Inspects = 0x88, Traces = 0x70 };

/// A session cache of the application's, which each input finds empty. Its context is a map.
using Blobs = std::map<std::string, Bytes, std::less<>>;

zel_sid_cache_callbacks_ex cacheIn(Blobs& blobs) {
    static const auto keyOf = [](const unsigned char* key, unsigned length) { return std::string(key, key + length); };
    return {[](const unsigned char* key, unsigned length, int, void* context) -> zel_session_blob* {
                Blobs& stored = *static_cast<Blobs*>(context);
                const auto found = stored.find(keyOf(key, length));
                if (found == stored.end()) return nullptr;
                return new zel_session_blob{static_cast<unsigned>(found->second.size()), found->second.data()};
            },
            [](const zel_session_blob* blob, const unsigned char* key, unsigned length, int, void* context) {
                (*static_cast<Blobs*>(context))[keyOf(key, length)] = toBytes({blob->data, blob->length});
            },
            [](const unsigned char* key, unsigned length, int, void* context) {
                static_cast<Blobs*>(context)->erase(keyOf(key, length));
            },
            [](zel_session_blob* blob, void*) { delete blob; }, &blobs};
}

/// The two environments of a scenario.
struct Ends {
    Ends(const Scenario& scenario, bool usesEvents) {
        seedRandom(0);
        for (const Role role : {Client, Server}) equip(environments[role], scenario, role, usesEvents);
        if (scenario.key) staple = makeOcspResponse(Cast::get().*scenario.key, Cast::get().root);
    }

    Blobs caches[2];
    Environment environments[2];
    Bytes staple;

private:
    static void apply(Environment& environment, const Settings& settings) {
        for (const Setting& setting : settings) {
            if (const auto* id = std::get_if<zel_enum_id>(&setting.id)) environment.set(*id, setting.number);
            if (const auto* id = std::get_if<zel_numeric_id>(&setting.id)) environment.set(*id, setting.number);
            if (const auto* id = std::get_if<zel_buffer_id>(&setting.id)) environment.set(*id, setting.text);
        }
    }

    void equip(Environment& environment, const Scenario& scenario, Role role, bool usesEvents) {
        const Cast& cast = Cast::get();
        TestStore store;
        store.addKey("own", scenario.key ? cast.*scenario.key : cast.postQuantum.first);
        if (!scenario.key) store.addKey("second", cast.postQuantum.second, false);
        environment.store(withSecrets(store)).set(ZEL_KEYRING_LABEL_EX, scenario.key ? "own" : "own,second");
        environment.only(scenario.version).set(ZEL_SSL_DH_PARAMS_MINIMUM_BITS, 1024);
        if (!scenario.suite.empty()) environment.suites(scenario.version, scenario.suite);
        if (role == Server) environment.set(ZEL_SESSION_TYPE, ZEL_SERVER_SESSION);
        if (usesEvents) environment.set(ZEL_USE_IO_EVENTS_HANDSHAKE);
        useHttpStandIn(environment);
        // Only the built-in cache holds a client's tickets.
        zel_sid_cache_callbacks_ex cache = cacheIn(caches[role]);
        if (role == Server || scenario.resumption != Resumption::Ticket)
            environment.set(ZEL_SID_CACHE_CALLBACK_EX, &cache);
        apply(environment, scenario.both);
        apply(environment, role == Client ? scenario.client : scenario.server);
        check(environment.init() == ZEL_OK && !testing::Test::HasFailure(), "a scenario's settings are taken");
    }
};

Ends& endsOf(const Scenario& scenario, bool usesEvents) {
    static auto& made = *new std::map<std::pair<const Scenario*, bool>, Ends>;
    return made.try_emplace({&scenario, usesEvents}, scenario, usesEvents).first->second;
}

int operationOf(uint8_t byte) {
    return byte >= ZEL_MISC_SELECT_SECOND_KEY && byte <= ZEL_MISC_VALIDATE_OWN_CERT ? byte : 0;
}

/// For each item, edits that replace it with itself, for mutations to work on, and others of every kind.
std::vector<Edit> sampleEdits(Layer layer, const std::vector<Bytes>& items, std::mt19937& random) {
    constexpr size_t kReplacements = 4;
    constexpr size_t kShort = 6;
    std::vector<Edit> edits;
    for (uint8_t index = 0; index < items.size(); ++index) {
        edits.insert(edits.end(), kReplacements, {layer, index, Action::Replace, 0, 0, items[index]});
        for (uint8_t kind = 0; kind < kActionCount; ++kind) {
            const Action action{kind};
            const bool takesItem = action == Action::Replace || action == Action::Precede || action == Action::Follow;
            const auto offset = static_cast<uint16_t>(random() % items[index].size());
            edits.push_back({layer, index, action, static_cast<uint8_t>(random() % kShort), offset,
                             takesItem ? items[random() % items.size()] : Bytes(random() % kShort)});
        }
    }
    return edits;
}

/// A scenario, with the end that is under test in it.
struct Casting {
    const Scenario* scenario;
    Role tested;
};

/// By connection.
using Recording = std::vector<Heard>;

Recording parseRecording(std::span<const ByteView> connections) {
    Recording recording;
    for (const ByteView connection : connections) {
        Heard& heard = recording.emplace_back();
        for (const ByteView item : splitParts(connection, kItemMark, kMostItems)) heard.push_back(toBytes(item));
    }
    return recording;
}

Bytes encode(const Recording& recording) {
    Bytes encoded;
    for (size_t connection = 0; connection < recording.size(); ++connection) {
        if (connection > 0) append(encoded, asBytes(kConnectionMark));
        for (size_t item = 0; item < recording[connection].size(); ++item) {
            if (item > 0) append(encoded, asBytes(kItemMark));
            append(encoded, recording[connection][item]);
        }
    }
    return encoded;
}

/// The last byte of the most that the peer wrote at once in the first flights, flipped.
Recording spoil(Recording recording) {
    constexpr size_t kFirstFlights = 3;
    const std::span flights = std::span(recording.front()).first(std::min(recording.front().size(), kFirstFlights));
    Bytes& largest = *std::ranges::max_element(flights, {}, &Bytes::size);
    largest.back() ^= 1;
    return recording;
}

/// Whom the end under test meets.
enum class Peer { Socket, Recorded };

class ConnectionTarget {
public:
    /// The seeds have edits in `layers`; a mutation may move one to any other.
    ConnectionTarget(std::vector<Casting> castings, std::vector<Layer> layers, Peer peer)
        : castings_(std::move(castings)), layers_(std::move(layers)), peer_(peer) {}

    Ending run(ByteView input) const {
        if (input.size() < kHeaderLength) return {};
        const ByteView header = input.first(kHeaderLength);
        if (peer_ == Peer::Socket) {
            Script script(input.subspan(kHeaderLength));
            return play(header, script, nullptr);
        }
        const std::vector<ByteView> parts =
            splitParts(input.subspan(kHeaderLength), kConnectionMark, kMostConnections + 1);
        Script script(parts.size() > kMostConnections ? parts.back() : ByteView());
        const Recording recorded = parseRecording(std::span(parts).first(std::min(parts.size(), kMostConnections)));
        return play(header, script, &recorded);
    }

    std::vector<Bytes> seeds() const {
        std::vector<Bytes> seeds;
        std::mt19937 random;
        for (uint8_t index = 0; index < castings_.size(); ++index) {
            const Scenario& scenario = *castings_[index].scenario;
            // Inputs that read out the attributes cover more, and would soon fill a corpus that starts with them.
            const uint8_t more =
                peer_ == Peer::Recorded ? UsesEvents | SignsAnything : UsesEvents | SignsAnything | Inspects;
            for (const uint8_t flags : {uint8_t{0}, more}) {
                const Bytes header{index, flags, scenario.clientOperation, scenario.serverOperation};
                const bool recordsPeer = peer_ == Peer::Recorded;
                Recording heard;
                const Script recorded = rehearse(header, recordsPeer ? &heard : nullptr);
                Bytes prefix = header;
                if (recordsPeer) {
                    append(seeds.emplace_back(header), encode(heard));
                    // The end under test must find its peer as it was, or a mutation would start from a broken
                    // handshake: so it draws the same randomness, and its peer's flights still verify.
                    resetStandIns();
                    check(succeeded(header, run(seeds.back())), concat("the recording of ", toHex(header), " replays"));
                    // Nor is it believed blindly: its checks stay real.
                    if (flags == 0) {
                        resetStandIns();
                        Bytes spoiled = header;
                        append(spoiled, encode(spoil(heard)));
                        check(!run(spoiled).complete, concat("a spoiled recording of ", toHex(header), " fails"));
                    }
                    heard.resize(kMostConnections);
                    append(prefix, encode(heard));
                    append(prefix, asBytes(kConnectionMark));
                }
                for (const Layer layer : layers_) {
                    for (const Edit& edit : sampleEdits(layer, recorded.seen(layer), random))
                        append(seeds.emplace_back(prefix), edit.encode());
                }
            }
        }
        return seeds;
    }

private:
    bool succeeded(ByteView header, const Ending& ending) const {
        const bool resumes = castings_[header[0]].scenario->resumption != Resumption::None;
        return ending.complete && ending.resumed == resumes;
    }

    /// A scenario that breaks off by itself would leave all that follows unfuzzed.
    /// What the peer wrote goes to `heard`, if given.
    Script rehearse(ByteView header, Recording* heard) const {
        resetStandIns();
        Script script({});
        const Ending ending = play(header, script, nullptr, heard);
        check(succeeded(header, ending), concat("the scenario ", toHex(header), " succeeds"));
        return script;
    }

    Ending play(ByteView header, Script& script, const Recording* recorded, Recording* recording = nullptr) const {
        const auto [scenario, tested] = castings_[header[0] % castings_.size()];
        const uint8_t flags = header[1];
        Ends& ends = endsOf(*scenario, (flags & UsesEvents) != 0);
        for (Blobs& cache : ends.caches) cache.clear();
        // An environment numbers its post-handshake certificate requests from a random start that it draws once.
        for (const zel_handle environment : ends.environments)
            asEnvironment(environment)->d_certRequestContextCounter = 0;
        answerHttpWith(ends.staple);
        if (flags & SignsAnything) acceptAllSignatures();
        if ((flags & Traces) == Traces) traceEverything();

        static uint64_t inputs = 0;
        const std::string peerId = scenario->resumption == Resumption::Ticket ? concat(++inputs) : "server";
        Conversation conversation{
            .environments = {ends.environments[Client], ends.environments[Server]},
            .tested = tested,
            .prepare =
                [&](zel_handle socket, Role role) {
                    if (role == Client) zel_attribute_set_buffer(socket, ZEL_PEER_ID, peerId.c_str(), 0);
                    zel_attribute_set_buffer(socket, ZEL_HOST_URI_REFID, "localhost", 0);
                },
            .operations = {operationOf(header[2]), operationOf(header[3])},
            .trickles = (flags & Trickles) != 0,
            .inspects = (flags & Inspects) == Inspects ? Readout::WhatThePeerChanged : Readout::None,
            // The length of an SSL 2.0 record's padding is not authenticated.
            .isTamperProof = scenario->version != Protocol::Ssl2};

        const Heard silence;
        const auto connect = [&](size_t connection) {
            if (recorded)
                conversation.recordedPeer = connection < recorded->size() ? &(*recorded)[connection] : &silence;
            if (recording) conversation.recording = &recording->emplace_back();
            seedRandom(1 + connection);
            return converse(conversation, script);
        };
        Ending ending = connect(0);
        if (scenario->resumption != Resumption::None) {
            const Ending second = connect(1);
            ending = {ending.complete && second.complete, second.resumed};
        }
        // The environments keep nothing of the input, so that libFuzzer has no reason to search the heap for leaks.
        for (Blobs& cache : ends.caches) cache.clear();
        if (scenario->resumption == Resumption::Ticket) {
            zel_handle client = ends.environments[Client];
            zel_environment_misc_ex(&client, ZEL_MISC_EX_UNCACHE_PEER_ID, peerId.data(),
                                    static_cast<int>(peerId.size()));
        }
        return ending;
    }

    std::vector<Casting> castings_;
    std::vector<Layer> layers_;
    Peer peer_;
};

Target makeTarget(std::string name, std::vector<Casting> castings, std::vector<Layer> layers,
                  Peer peer = Peer::Socket) {
    const ConnectionTarget target(std::move(castings), std::move(layers), peer);
    return {std::move(name), [target](ByteView input) { target.run(input); }, [target] { return target.seeds(); }};
}

}  // namespace

std::vector<Target> connectionTargets() {
    const std::pair<std::string, const std::vector<Scenario>&> families[] = {
        {"ssl2", ssl2Scenarios()}, {"tls12", tls12Scenarios()}, {"tls13", tls13Scenarios()}, {"dtls", dtlsScenarios()}};
    std::vector<Target> targets;
    std::map<Resumption, std::vector<Casting>> resuming;
    for (const auto& [family, scenarios] : families) {
        for (const Role role : {Client, Server}) {
            std::vector<Casting> castings;
            for (const Scenario& scenario : scenarios) {
                castings.push_back({&scenario, role});
                resuming[scenario.resumption].push_back(castings.back());
            }
            const std::string name = family + (role == Client ? "_client" : "_server");
            targets.push_back(makeTarget(name, castings, {Layer::Message, Layer::Record, Layer::Wire}));
            targets.push_back(makeTarget(name + "_flights", castings, {}, Peer::Recorded));
        }
    }
    targets.push_back(makeTarget("session", resuming[Resumption::Cache], {Layer::Cached, Layer::Opened}));
    targets.push_back(
        makeTarget("session_flights", resuming[Resumption::Cache], {Layer::Cached, Layer::Opened}, Peer::Recorded));
    targets.push_back(
        makeTarget("ticket_flights", resuming[Resumption::Ticket], {Layer::Cached, Layer::Opened}, Peer::Recorded));
    targets.push_back(
        makeTarget("ticket", resuming[Resumption::Ticket], {Layer::Cached, Layer::Opened, Layer::Message}));
    return targets;
}

}  // namespace zel::fuzz
