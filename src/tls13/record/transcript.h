#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/crypto/digest.h"

namespace zel {

/// The messages of one handshake or post-handshake authentication, with their running hash (RFC 8446 section 4.4.1).
/// A message is added once it has been accepted, and none is ever dropped.
class tls13Transcript {
public:
    explicit tls13Transcript(const ZELKRYCompositeAlgorithmFactory& factory) : factory_(factory) {}

    /// Appends a whole message, header included.
    void add(ByteView message);
    /// Carries on from messages that were recorded before.
    void startFrom(Bytes messages);
    /// Puts the synthetic message_hash message in place of the first ClientHello.
    void replaceByMessageHash(HashAlgorithm hash);

    DigestValue transcriptHash(HashAlgorithm hash);
    /// The hash of the messages so far and of `head`, the start of the message that is added next, so that a binder
    /// and the transcript hash that message once between them. The message is known by its address: the caller must
    /// add the very buffer that `head` starts, unchanged. If the next message starts elsewhere or is shorter, the hash
    /// is made afresh.
    DigestValue hashWithStartOf(HashAlgorithm hash, ByteView head);
    ByteView messages() const { return messages_; }

private:
    /// The hash under `hash`, having taken in the messages and nothing more: made afresh if it was under another
    /// hash, or holds the start of a message that never came.
    HashState& hashedUpToEnd(HashAlgorithm hash);

    const ZELKRYCompositeAlgorithmFactory& factory_;
    Bytes messages_;
    /// Fed only when asked, since the hash is not known until the hellos are through. Each hash that is asked for
    /// copies it, which a state kept in place does without allocating.
    std::optional<HashState> digest_;
    /// Beyond the end of `messages_` while the digest holds the head of the next message.
    size_t hashedLength_ = 0;
    const uint8_t* hashedHead_ = nullptr;
    /// The latest transcript hash, of the first `lastHashLength_` bytes: a Finished and the secrets next to it often
    /// ask for the same one, and each new answer copies the digest.
    DigestValue lastHash_;
    size_t lastHashLength_ = 0;
    HashAlgorithm lastHashAlgorithm_{};
};

/// What a connection remembers of its messages: the whole handshake, which post-handshake authentication signs, and
/// the latest later ones, for the application to look at. A reader and a writer may use it at once.
class tls13MessageHistory {
public:
    void setHandshake(ByteView messages) { handshake_ = toBytes(messages); }
    const Bytes& handshake() const { return handshake_; }

    void addPostHandshake(ByteView message);
    Bytes getAllHSTraffic() const;

private:
    static constexpr size_t kMaxPostHandshakeMessages = 30;

    Bytes handshake_;
    mutable std::mutex mutex_;
    Bytes later_;
    size_t laterCount_ = 0;
};

/// Handshake messages as text for people. Throws for a body that does not decode.
std::string displayTls13Transcript(ByteView messages);

}  // namespace zel
