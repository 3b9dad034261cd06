#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "connection/ssl_handle.h"
#include "tls13/handshake/alert_processor.h"
#include "tls13/handshake/flight_processor.h"
#include "tls13/handshake/handshake_state.h"
#include "tls13/record/record_processor.h"

namespace zel {

/// The root of everything TLS 1.3 on one connection. A blocked transport gives `Error::WantRead` or `Error::WantWrite`,
/// and the same call carries on later. Every failure but one of the transport is final.
class tls13ProtocolProcessor {
public:
    /// What the application asks of the engine, by what a failure leaves behind (see `settle`).
    enum class Operation : uint8_t {
        Handshake,
        Receive,
        /// `send`, `close` and the post-handshake requests.
        Request,
    };

    explicit tls13ProtocolProcessor(SSLHandle& handle);

    /// Runs `work` as `operation`, and gives its outcome as the caller sees it: a refusal of ours has queued its alert,
    /// which goes out first, and the library's own exceptions become their codes. Any other exception passes on.
    /// `handshake` and `receive` run through it; the protocol object runs the requests through it, so that the trace
    /// shows their failure after them.
    template <class Work>
    auto settle(Operation operation, Work&& work) -> decltype(work());

    /// Runs or resumes the handshake. `Error::Tls13Fallback` means that the peer speaks an earlier version, and that
    /// the hellos have been handed to the connection.
    Result handshake();

    /// Reads until there is application data, acting on whatever else arrives. The data is the caller's until it
    /// releases the record; it may have been opened straight into `destination` (see `tls13RecordProcessor::read`).
    Result receive(ByteView& data, MutableByteView destination = {});
    Transfer send(ByteView data);
    Result close();
    Result keyUpdate();
    Result sendTicket();
    Result sendPostHskCertificateRequest();

    Bytes getAllHSTraffic() const;

    // For the sequencer, and the processors of messages and extensions

    SSLHandle& handle() const { return handle_; }
    /// There is one during the handshake, and while a post-handshake authentication is being read or answered.
    tls13HandshakeState& state() const { return *state_; }
    bool isPostHandshake() const { return stage_ == Stage::Connected; }
    /// The post-quantum mode has been negotiated.
    bool isPostQuantum() const { return handle_.settings().d_pqcDemoNegotiated; }

    tls13CryptoProcessor& getCryptoProcessor() { return crypto_; }
    tls13RecordProcessor& getRecordProcessor() { return records_; }
    tls13AlertProcessor& getAlertProcessor() { return alerts_; }
    tls13FlightProcessor& getFlightProcessor() { return flight_; }
    tls13MessageHistory& history() { return history_; }

    /// Reads the next record, as the record processor does, and ends the connection on one that fails
    /// authentication.
    Result readRecord(tls13Plaintext& record, MutableByteView destination = {});

    /// Ends the running operation with a fatal alert and `code`, by throwing.
    [[noreturn]] void fail(Alert alert, Result code) { alerts_.encode(alert, code); }
    /// Makes the shared secret of the key exchange with the peer's key_share value, which must be one of the group.
    void agreeWithPeerShare(ByteView peerValue);

    /// Held while the session or the open certificate requests are used after the handshake, for the reading and the
    /// writing side both do that, and the socket's mutex may be off.
    [[nodiscard]] std::unique_lock<std::mutex> lockSession() { return std::unique_lock(sessionMutex_); }
    /// A reading thread closes requests while the application may ask how many are open.
    size_t openCertificateRequests();

private:
    enum class Stage : uint8_t { Handshaking, Connected, Failed };

    void endOnThrow(Operation operation);
    Result thrownFailure(Operation operation, const ZELSSLException& exception);
    void endWith(Operation operation, Result outcome);
    static Result resultOf(Result result) { return result; }
    static Result resultOf(const Transfer& transfer) { return transfer.result; }
    Result sendAlert();
    Result sendAlertFromReader();

    Result runHandshake();
    Result fallback();
    void endHandshake(Stage stage);

    Result readApplicationData(ByteView& data, MutableByteView destination);
    void takePostHandshakeMessage(tls13Message message);
    void beginAuthentication(tls13Message first);
    void continueAuthentication(tls13Message message);
    Bytes takeCertificateRequest(tls13Message certificate);
    Result alertToError() const;
    void sendPostHandshake(ByteView message);
    bool exchangeSettled() const;
    Result checkConnected(const char* operation) const;
    Result checkWritable(const char* operation) const;

    SSLHandle& handle_;
    std::atomic<Stage> stage_ = Stage::Handshaking;
    std::unique_ptr<tls13HandshakeState> state_;
    tls13CryptoProcessor crypto_;
    tls13MessageHistory history_;
    tls13RecordProcessor records_;
    tls13AlertProcessor alerts_;
    tls13FlightProcessor flight_;
    std::mutex sessionMutex_;
    /// `receive` left while acting on what the peer sent, and the exchange goes on: with I/O events a `send` then
    /// asks the application to read, which finishes it.
    std::atomic<bool> readEventPending_ = false;
};

template <class Work>
auto tls13ProtocolProcessor::settle(Operation operation, Work&& work) -> decltype(work()) {
    decltype(work()) outcome = Result();
    try {
        outcome = work();
    } catch (const ZELSSLException& exception) {
        outcome = thrownFailure(operation, exception);
    } catch (...) {
        // What passes on is a failure, whatever the caller makes of it.
        endOnThrow(operation);
        endWith(operation, Error::Unknown);
        throw;
    }
    endWith(operation, resultOf(outcome));
    return outcome;
}

}  // namespace zel
