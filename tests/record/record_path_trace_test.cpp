#include <gmock/gmock.h>

#include "platform/base/text.h"
#include "platform/base/trace.h"
#include "support/connection_pair.h"
#include "support/traced_calls.h"

namespace zel::test {
namespace {

using enum Protocol;

struct Conversation {
    const char* name;
    Protocol version;
    const char* suite;
    /// Settings of both ends beyond the version and the suite.
    std::function<void(Environment& clients, Environment& servers)> configure;
    /// Each is to be traced in one piece, by one thread.
    std::vector<TraceRecords> runs;
    /// Lines that no thread traces.
    TraceRecords absent = {};
};

const TraceRecords kSendingUnprotected = {
    "> SSL_WriteCompressedFragment",
    "> SSL_WriteCompressedFragment_NULLNULL",
    "> SSLV3Protocol::SSL_WriteQueued(TLSRecord)",
    "> SSLV3Protocol::SSL_WriteQueued",
    "< SSLV3Protocol::SSL_WriteQueued",
    "< SSLV3Protocol::SSL_WriteQueued(TLSRecord)",
    "< SSL_WriteCompressedFragment_NULLNULL",
    "< SSL_WriteCompressedFragment",
};

TraceRecords tls10Prf(const std::string& hashName) {
    return {"> TLSV10Protocol::PRF", concat("> ", hashName), concat("< ", hashName),
            concat("> ", hashName),  concat("< ", hashName), "< TLSV10Protocol::PRF"};
}

/// ChangeCipherSpec, the one record that is written by itself once the new keys are made.
TraceRecords changeCipherSpec(const std::string& protection) {
    return {"< UpdateWriteKey",
            "> SSL_Write",
            "> SSL_WriteFragment",
            "> SSL_WriteCompressedFragment",
            concat("> ", protection),
            "> SSLV3Protocol::SSL_WriteQueued(TLSRecord)",
            "> SSLV3Protocol::SSL_WriteQueued",
            "< SSLV3Protocol::SSL_WriteQueued",
            "< SSLV3Protocol::SSL_WriteQueued(TLSRecord)",
            concat("< ", protection),
            "< SSL_WriteCompressedFragment",
            "< SSL_WriteFragment",
            "< SSL_Write"};
}

// The trace is read by the applications that turn it on. Each step of writing a record, of reading one, of the
// pseudo-random functions and of a flight writes records under its own name, and its texts as they stand. Only a
// handshake with I/O events holds its records as a flight, and only then does the flight trace.
TEST(RecordPathTrace, NamesEachStepOfWritingReadingAndSendingFlights) {
    const Conversation conversations[] = {
        {"AES-GCM, with a ticket",
         Tls12,
         "TLS_RSA_WITH_AES_128_GCM_SHA256",
         [](Environment& clients, Environment& servers) {
             clients.set(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE);
             servers.set(ZEL_SSL_EXTN_SESSIONTICKET_ENABLE);
         },
         {kSendingUnprotected,
          {"> SSLV3Protocol::Send", "> SSL_Write", "> SSL_WriteFragment", "> SSL_WriteCompressedFragment",
           "> SSLV3Protocol::SSL_WriteQueued", "< SSLV3Protocol::SSL_WriteQueued", "< SSL_WriteCompressedFragment",
           "< SSL_WriteFragment"},
          {"> TLSV12Protocol::PRF", "> TLSV12Protocol::P_Hash", "< TLSV12Protocol::P_Hash", "< TLSV12Protocol::PRF"},
          changeCipherSpec("SSL_WriteCompressedFragment_NULLNULL"),
          // The client's messages share a record, which leaves with the last of them.
          {"> SSLV3Protocol::SendHandshake", "> WriteHskMsg", "> SSL_Write", "> SSL_WriteFragment",
           "> SSL_WriteCompressedFragment", "> SSL_WriteCompressedFragment_NULLNULL",
           "> SSLV3Protocol::SSL_WriteQueued(TLSRecord)", "> SSLV3Protocol::SSL_WriteQueued",
           "< SSLV3Protocol::SSL_WriteQueued", "< SSLV3Protocol::SSL_WriteQueued(TLSRecord)",
           "< SSL_WriteCompressedFragment_NULLNULL", "< SSL_WriteCompressedFragment", "< SSL_WriteFragment",
           "< SSL_Write", "< WriteHskMsg", "> SSLV3Protocol::SaveV3Msg", "< SSLV3Protocol::SaveV3Msg",
           "< SSLV3Protocol::SendHandshake", "> MakeMasterSecret"},
          // The server's answer to the key exchange is its ChangeCipherSpec.
          {"< SSLV3Protocol::SendChangeCipherSpec", "< TLSV12Protocol::RcvClientKeyExchange"},
          // A full handshake's ticket enters the transcript only after the client's Finished.
          {"< WriteHskMsg", "> SSLV3Protocol::SaveV3PostFinishedMsg", "< SSLV3Protocol::SaveV3PostFinishedMsg",
           "< SSLV3Protocol::SendHandshake"},
          // Ten bytes, with an explicit nonce and a tag, read into room for four and then for ten.
          {"blen:rlen:len 34:4:0"},
          {"rlen 10", "blen:rlen:len 6:10:6"}},
         {"> TLSV10HandshakeFlight::*", "< TLSV10HandshakeFlight::*"}},
        {"record coalescing",
         Tls12,
         "TLS_RSA_WITH_AES_128_GCM_SHA256",
         [](Environment& clients, Environment& servers) {
             for (Environment* ends : {&clients, &servers}) {
                 ends->set(ZEL_RESTRICTED_PROCESSING_OPTION, ZEL_RESTRICTED_PROCESSING_SSL_SPECIAL_RECORD_COALESCE_ON);
             }
         },
         // Held back to leave with Finished, but written as any ChangeCipherSpec.
         {changeCipherSpec("SSL_WriteCompressedFragment_NULLNULL")}},
        {"AES-CBC with encrypt-then-MAC",
         Tls12,
         "TLS_RSA_WITH_AES_128_CBC_SHA",
         [](Environment& clients, Environment&) { clients.set(ZEL_SSL_EXTN_ENCRYPTTHENMAC_CLIENT_ENABLE); },
         {{"> SSL_WriteCompressedFragment", "> SSL_WriteCompressedFragment_BlockCipher_ETM",
           "> SSLV3Protocol::SSL_WriteQueued(TLSRecord)", "> SSLV3Protocol::SSL_WriteQueued",
           "< SSLV3Protocol::SSL_WriteQueued", "< SSLV3Protocol::SSL_WriteQueued(TLSRecord)",
           "< SSL_WriteCompressedFragment_BlockCipher_ETM", "< SSL_WriteCompressedFragment"}}},
        {"TLS 1.1", Tls11, "TLS_RSA_WITH_AES_128_CBC_SHA", {}, {tls10Prf("TLSV10Protocol::P_Hash")}},
        {"SSL 3.0 with a suite that takes the PRF of TLS 1.0",
         Ssl3,
         "SSL_RSA_FIPS_WITH_3DES_EDE_CBC_SHA",
         {},
         {tls10Prf("SSLV3Protocol::P_Hash")}},
        {"handshake events and fragments of 512 bytes",
         Tls12,
         "TLS_RSA_WITH_AES_128_GCM_SHA256",
         [](Environment& clients, Environment& servers) {
             clients.set(ZEL_USE_IO_EVENTS_HANDSHAKE).set(ZEL_SSL_EXTN_MAXFRAGMENT_SIZE, 512);
             servers.set(ZEL_USE_IO_EVENTS_HANDSHAKE);
         },
         {// The ClientHello, dumped before it goes.
          {"> TLSV10HandshakeFlight::send", "Record Write *", "> S_Write"},
          // Each record of a flight is asked whether it completes the flight, as it is queued.
          {"< SSL_Write", "> TLSV10HandshakeFlight::isReadyToSend", "< TLSV10HandshakeFlight::isReadyToSend",
           "< WriteHskMsg"},
          {"< SSL_Write", "> TLSV10HandshakeFlight::isReadyToSend", "< TLSV10HandshakeFlight::isReadyToSend",
           "> TLSV10Protocol::SendFinished"},
          // The server's Certificate begins in the record of its ServerHello, and takes two more.
          {"< SSLV3Protocol::RcvServerHello", "! zelsslDissectorException(300000), in *",
           "ZELSSLPROTOCOLDISSECTOR_ERROR_NEEDMORE", "< SSLV3Protocol::StateMachine"},
          {"< ReadMessage", "! zelsslDissectorException(300000), in *", "ZELSSLPROTOCOLDISSECTOR_ERROR_NEEDMORE",
           "< ReadHskMsg"}}},
        {"SSL 2.0 with RC4",
         Ssl2,
         nullptr,
         [](Environment& clients, Environment&) { clients.set(ZEL_V2_CIPHER_SPECS, "1"); },
         // Each direction makes its cipher once, and runs it on over its records.
         {{"> SSL_C_Create_Context", "< SSL_C_Create_Context", "> SSL_C_Create_Context", "< SSL_C_Create_Context"},
          {"> SSLV2CalcMAC", "< SSLV2CalcMAC", "> SSL_C_commonEncrypt", "< SSL_C_commonEncrypt"},
          {"> SSL_C_commonDecrypt", "< SSL_C_commonDecrypt", "> SSLV2CalcMAC"},
          {"> SSL_C_Destroy_Context", "< SSL_C_Destroy_Context", "> SSL_C_Destroy_Context",
           "< SSL_C_Destroy_Context"}}},
    };
    for (const Conversation& c : conversations) {
        SCOPED_TRACE(c.name);
        Environment clients, servers;
        clients.client().only(c.version);
        servers.server().only(c.version);
        if (c.suite) {
            clients.suites(c.version, c.suite).set(ZEL_SSLV2HELLO_ENABLE, ZEL_FALSE);
            servers.suites(c.version, c.suite);
        }
        if (c.configure) c.configure(clients, servers);

        const auto lines = callsTracedByEachThread(
            [&] {
                ConnectionPair pair(clients, servers);
                ASSERT_EQ(pair.handshake(), kSuccess);
                ASSERT_EQ(pair.client.write("0123456789"), ZEL_OK);
                EXPECT_EQ(pair.server.read(4).data, "0123");
                EXPECT_EQ(pair.server.read(10).data, "456789");
            },
            ZELTrace::kEverything);
        for (const TraceRecords& run : c.runs) EXPECT_TRUE(holdsInARow(lines, run));
        for (const std::string& line : c.absent) EXPECT_FALSE(holdsInARow(lines, {line})) << line;
    }
}

}  // namespace
}  // namespace zel::test
