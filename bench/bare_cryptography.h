#pragma once

#include <memory>

#include "library.h"

// The libcrypto calls that a row's work cannot do without, with no protocol around them: what the libraries are
// measured against.

namespace zel::bench {

class BareCryptography {
public:
    explicit BareCryptography(const Setup& setup);
    ~BareCryptography();

    /// Both ends' key generations and agreements, the signature of the server with the setup's identity `server`, and
    /// the client's verification of that signature and of the server's certificate.
    void fullHandshake(size_t server = 0);
    /// Both ends' key generations and agreements.
    void keyExchange();
    /// One AES-128-GCM seal and one open of a record that carries `size` bytes, as the version protects it.
    void sealAndOpen(size_t size);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace zel::bench
