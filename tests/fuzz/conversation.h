#pragma once

#include <functional>

#include "fuzz/script.h"
#include "zelssl.h"

namespace zel::fuzz {

enum Role { Client, Server };

/// Which attributes a socket is read for. Its settings are the same after every input unless the input gave them.
enum class Readout { None, WhatThePeerChanged, Everything };

/// What the end under test of one connection was given to read: each item that its peer wrote, and an empty one
/// wherever it found nothing, which ends a stream and times out a wait for a datagram.
using Heard = std::vector<Bytes>;

/// One connection between two of our own sockets: a handshake, some data each way, an operation, more data, and the
/// closure. One end is under test, and a script makes the other hostile. Or the peer is a recording, which the end
/// under test reads as it asks to, and what that end writes goes nowhere.
struct Conversation {
    /// By role.
    zel_handle environments[2];
    Role tested;
    /// Is given each socket before its handshake.
    std::function<void(zel_handle socket, Role role)> prepare;
    /// By role: a `zel_socket_operation`, or 0.
    int operations[2] = {};
    /// The tested end is given a few bytes at a time, and meets a full transport if it uses events.
    bool trickles = false;
    /// In the end, these attributes of the tested socket are read.
    Readout inspects = Readout::None;
    /// Whether tampering on the wire must never change the data that arrives.
    bool isTamperProof = false;
    /// If set, the peer that the end under test meets, instead of a socket.
    const Heard* recordedPeer = nullptr;
    /// If set, takes what the end under test was given.
    Heard* recording = nullptr;
};

struct Ending {
    /// Each end got all its data; with a recorded peer, the end under test.
    bool complete;
    bool resumed;
};

Ending converse(const Conversation& conversation, Script& script);
/// An honest conversation, with client authentication, between two sockets of one environment.
void converseWithItself(zel_handle environment, const std::function<void(zel_handle socket, Role role)>& prepare);

/// A closed socket lingers until its environment closes another in a later millisecond. The clock starts afresh with
/// each input, so without this they would pile up, and the leak check would take each for lost.
void dropClosedSockets(zel_handle environment);

/// Whether the script has a say in the items of a layer just now.
bool isScripted(Layer layer);
/// What is to pass in place of an item. It stays as it is unless the script has a say in it just now.
std::vector<Bytes> tamper(Layer layer, ByteView item);

/// Reads every attribute that the handle has, down to its last byte.
void readAllAttributes(zel_handle handle);
/// Reads, down to the last byte, what a socket's peer can change: the connection's reports, the validation's findings
/// and the data that came unasked.
void readConnectionAttributes(zel_handle socket);

}  // namespace zel::fuzz
