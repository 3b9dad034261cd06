// The server's side of the extension blocks: what the offers mean for a resumption, and the replies to them.

#include <charconv>

#include "certificates/own_key.h"
#include "settings/server_name_key_map.h"
#include "tls12/extensions/extension_block.h"
#include "tls12/extensions/extension_support.h"
#include "tls12/extensions/hello_extensions.h"

namespace zel {
namespace {

using namespace TLSExtnMethod;

/// What the signalling suite stands for (RFC 5746, section 3.3).
constexpr uint8_t kEmptyRenegotiationInfo[] = {0};

/// The long-term-support profile settles what these would negotiate.
constexpr const OBJECT* kSettledByLongTermSupport[] = {&SA, &EC_NC, &EC_PF, &ETM, &EMS};

// The buffer has two digits for each byte of a size_t, so to_chars cannot run out of room. The
// string ends where to_chars stopped and has no leading zeros: 23 gives "17".
std::string lowerHex(size_t value) {
    char digits[2 * sizeof value];
    return {digits, std::to_chars(std::begin(digits), std::end(digits), value, 16).ptr};
}

size_t sizeOf(const ReceivedExtension& extension) {
    return kExtensionHeaderSize + extension.data.size();
}

void traceHeader(const ReceivedExtension& extension, Protocol since) {
    ZEL_TRACE_INFO("extType: ", lowerHex(toWire(extension.type)), since == Protocol::Tls12 ? "(hex)" : "",
                   "  extTypeLen: ", lowerHex(sizeOf(extension)));
}

/// How TLS 1.2 introduces the first extension of a block.
void traceFirstHeader(const ReceivedExtension& extension) {
    ZEL_TRACE_INFO("extType: ", lowerHex(toWire(extension.type)), "(hex) ", toWire(extension.type),
                   "(dec)  extTypeLen: ", sizeOf(extension));
}

/// A server that insists on RFC 5746 refuses a client that does not speak it.
void requireRenegotiationIndication(SSLHandle& handle) {
    // Answering RI is what sets secureRenegotiation on a first handshake, so this check has to
    // come after the extensions have been answered.
    if (handle.environment().d_extendedRenegotiationCriticalClient && !handle.agreed.secureRenegotiation) {
        refuse(handle, Alert::HandshakeFailure,
               "we did not get into  RI protected mode and renegotiation_indication_critical_client is set");
    }
}

/// Builds the ServerHello's block from the ClientHello's.
class Answers {
public:
    // Keeps references, so the handle and the offers must outlive the object.
    Answers(SSLHandle& handle, const ReceivedExtensions& offers) : handle_(handle), offers_(offers) {}

    // Runs one pass for each version group, newest first, so the replies are grouped by version
    // and do not follow the client's order. A TLS 1.1 connection skips the first group and runs
    // the Tls10 and Ssl3 passes. The object is spent afterwards, because the replies are moved out
    // of it.
    Bytes make() && {
        const VersionTraits& version = handle_.protocol().traits();
        if (version.atLeast(Protocol::Tls12)) {
            answerLongTermSupport();
            answerAll(Protocol::Tls12);
        }
        if (version.atLeast(Protocol::Tls10)) {
            answerAll(Protocol::Tls10);
            // Has to follow the Tls10 pass: SNI is answered there and may set the session's server
            // name, which decides whether the default key is installed.
            installDefaultKey();
            dropCurvesUnlessNamed();
        }
        answerAll(Protocol::Ssl3);
        settleRenegotiationIndication();
        finishBlock(replies_);
        return std::move(replies_);
    }

private:
    bool offered(ExtensionType type) const { return offers_.contains(type); }

    void answer(const OBJECT& method, ByteView offer) {
        // The header is written before the method has decided. Its start is kept so that a method
        // that declines has its header, and whatever it wrote, cut off again.
        const size_t start = startExtension(replies_, method.type);
        if (!method.parseExtensionRequest(handle_, offer, replies_)) return replies_.resize(start);
        // The replies must fit the length of the block.
        if (replies_.size() > kMaxExtensionBlockSize) refuse(handle_, Alert::DecodeError, "Extension Len Bad");
        finishExtension(replies_, start);
    }

    /// First of all, wherever it stands, because it replaces other extensions.
    void answerLongTermSupport() {
        ExtensionWalk walk(handle_, offers_);
        for (bool first = true; const auto offer = walk.next(); first = false) {
            if (first) {
                traceFirstHeader(*offer);
            } else {
                traceHeader(*offer, Protocol::Tls12);
            }
            if (offer->type == LTS.type) answer(LTS, offer->data);
        }
    }

    /// Answers the extensions that came with version `since`.
    void answerAll(Protocol since) {
        ExtensionWalk walk(handle_, offers_);
        for (bool first = true; const auto offer = walk.next(); first = false) {
            if (first || since == Protocol::Tls12) traceHeader(*offer, since);
            const OBJECT* method = findExtensionMethod(offer->type);
            // Each pass walks the whole block, so an extension that belongs to another pass is
            // traced here too, as is one without a server side, such as SV. At TLS 1.2 a server
            // name is traced as ignored in two passes and answered in the Tls10 one.
            if (!method || method->since != since || !method->parseExtensionRequest) {
                ZEL_TRACE_ERROR("An Unknown Extension was requested and ignored.");
            } else if (!isPassedOver(method)) {
                answer(*method, offer->data);
            }
        }
    }

    // LTS has had its own pass. NPN gives way as soon as ALPN is offered, wherever either stands
    // in the block and whether or not ALPN is accepted. The last rule reads ltsNegotiated at the
    // time of the call, so LTS must be answered before the first ordinary pass.
    bool isPassedOver(const OBJECT* method) const {
        if (method == &LTS) return true;
        if (method == &NPN) return alpnOffered_;
        return handle_.handshake->agreed.ltsNegotiated && std::ranges::count(kSettledByLongTermSupport, method) != 0;
    }

    void installDefaultKey() {
        const ZELSSLConnSettings& settings = handle_.settings();
        // Without a name map, or once the session has a name, the key is left as it is.
        if (settings.d_serverNameKeyMap->isEmpty() || !handle_.session->serverName.empty()) return;
        const Result installed = cms_setSSLKey(settings.d_keyringLabel, handle_);
        if (installed.failed()) handle_.protocol().fail(Alert::HandshakeFailure, installed, "");
    }

    void dropCurvesUnlessNamed() {
        // Takes back what answerClientHello derived from the cipher settings, so it must run after
        // that and before the suite is chosen.
        if (offered(ExtensionType::SupportedGroups)) return;
        ZEL_TRACE_INFO("No elliptic named curve extension found. Disabling EC ciphers.");
        handle_.handshake->eccInUse = false;
    }

    // Comes after the Ssl3 pass, which has by then answered an RI extension if the client sent
    // one. Without the extension, the signalling suite is answered as an empty RI, which turns the
    // protection on.
    void settleRenegotiationIndication() {
        if (!offered(ExtensionType::RenegotiationInfo)) {
            if (handle_.agreed.secureRenegotiation) {
                refuse(handle_, Alert::HandshakeFailure, "No RI Extension received when in RI protected mode");
            }
            if (handle_.renegotiating) {
                refuse(handle_, Alert::HandshakeFailure, "RI is illegal during unprotected renegotiation");
            }
            if (handle_.handshake->renegotiationScsvReceived) answer(RI, kEmptyRenegotiationInfo);
        }
        requireRenegotiationIndication(handle_);
    }

    SSLHandle& handle_;
    const ReceivedExtensions& offers_;
    // Initialised through offered(), which reads offers_, so it must stay declared below offers_.
    const bool alpnOffered_ = offered(ExtensionType::Alpn);
    Bytes replies_ = startBlock();
};

/// The offer of a method's extension, if the connection's version knows it.
std::optional<ByteView> findOffer(const SSLHandle& handle, const ReceivedExtensions& block, const OBJECT& method) {
    return handle.protocol().traits().atLeast(method.since) ? block.find(method.type) : std::nullopt;
}

bool asksForOtherConfiguredName(const SSLHandle& handle, const ZelSSLSession& candidate,
                                const ReceivedExtensions& block) {
    // A name without configured labels does not stand in the way: for a session named "a", an
    // offer of "b" gives true only if the map has labels for "b". An absent or malformed offer
    // yields no name and so false.
    const auto offer = findOffer(handle, block, SNI);
    const auto name = offer ? offeredHostName(*offer) : std::nullopt;
    return name && *name != asText(candidate.serverName) &&
           !handle.settings().d_serverNameKeyMap->labels(*name).empty();
}

}  // namespace

// An empty result covers several cases alike: tickets are disabled, the extension is absent or too
// new for the version, or the client sent it without a ticket.
ByteView offeredSessionTicket(SSLHandle& handle, const ReceivedExtensions& block) {
    if (!handle.environment().d_sessionTicketEnable) return {};
    return findOffer(handle, block, ST).value_or(ByteView());
}

bool extensionsAllowResumption(SSLHandle& handle, const ZelSSLSession& candidate, const ReceivedExtensions& block) {
    const ZELSSLConnSettings& settings = handle.settings();
    // Needs both the server's setting and the client's offer; an offer to a server that has LTS
    // off counts as none.
    const bool longTermSupport = settings.d_longTermSupport && findOffer(handle, block, LTS);

    // A session made without EMS is given up for a full handshake when both sides could now have
    // it, since resuming would keep the old master secret.
    if (!longTermSupport && !candidate.extendedMasterSecret && settings.d_extendedMasterSecretServerEnable &&
        findOffer(handle, block, EMS)) {
        ZEL_TRACE_ERROR("Upgrade to EMS request");
        return false;
    }
    if (longTermSupport && !candidate.longTermSupport) {
        ZEL_TRACE_ERROR(
            "Cannot resume a non Long Term Support(LTS) session with an LTS extension for resume, Full handshake");
        return false;
    }
    // The one mismatch that ends the handshake. The opposite case above merely falls back to a
    // full handshake by returning false.
    if (!longTermSupport && candidate.longTermSupport) {
        refuse(handle, Alert::HandshakeFailure,
               "Cannot resume a Long Term Support(LTS) session without the LTS extension.");
    }
    if (asksForOtherConfiguredName(handle, candidate, block)) {
        ZEL_TRACE_ERROR("Cannot resume a session with different SN Extension, Full handshake");
        return false;
    }
    return true;
}

Bytes parseRequestExtensions(SSLHandle& handle, const ReceivedExtensions& block) {
    ZEL_TRACE_FUNCTION("SSLV3Protocol::parseRequestExtensions");
    if (block.present()) return Answers(handle, block).make();

    if (handle.agreed.secureRenegotiation) {
        if (handle.renegotiating) {
            refuse(handle, Alert::HandshakeFailure, "No RI Extension received when in RI protected mode");
        }
    } else if (handle.handshake->renegotiationScsvReceived) {
        // Answered as though the client had sent the extension in place of the suite.
        Bytes standIn = startBlock();
        appendExtension(standIn, ExtensionType::RenegotiationInfo, kEmptyRenegotiationInfo);
        finishBlock(standIn);
        return Answers(handle, ReceivedExtensions(standIn)).make();
    }
    // A hello without any extension must not pass a rule that one with some would fail.
    requireRenegotiationIndication(handle);
    // Empty bytes mean that the ServerHello gets no extension block at all.
    return {};
}

}  // namespace zel
