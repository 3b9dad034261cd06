/*
 * Binds a renegotiation to the handshake before it by carrying the verify data of the earlier
 * Finished messages, as RFC 5746 sets out. The client sends its own part and holds the server's
 * reply against both parts; the server holds the client's part against its stored copy and replies
 * with both. The two sides work on handle.agreed.secureRenegotiation, which a successful exchange
 * turns on and which from then on makes an empty value an error.
 */
#include "common/constant_time.h"
#include "tls12/extensions/extension_support.h"

namespace zel::TLSExtnMethod {
namespace {

Bytes bothVerifyData(const SSLHandle& handle) {
    return encodeWire(handle.clientVerifyData, handle.serverVerifyData);
}

ByteView readInfo(SSLHandle& handle, ByteView data) {
    const ByteView info = readList(handle, data, 1, "RI Length Not valid", "RI List Length Not valid");
    if (info.empty() && handle.agreed.secureRenegotiation) {
        refuse(handle, Alert::HandshakeFailure, "zero length RI is illegal as we are in RI protected mode");
    }
    return info;
}

bool offer(SSLHandle& handle, Bytes& out) {
    if (handle.agreed.secureRenegotiation)
        return sendWire(out, zelsslDissector_Vector<1, ByteView>(handle.clientVerifyData));
    // A first offer goes out empty and needs both settings. In protected mode the branch above has
    // already sent the verify data, whatever the settings say.
    const ZELSSLEnvHandle& environment = handle.environment();
    if (!environment.d_extendedRenegotiationIndicationEnable || !environment.d_extendedRenegotiationIndicationRiExtn) {
        return false;
    }
    return sendWire(out, zelsslDissector_Vector<1, ByteView>());
}

void checkReply(SSLHandle& handle, ByteView data) {
    const ByteView info = readInfo(handle, data);
    if (info.empty()) {
        handle.agreed.secureRenegotiation = true;
    } else if (!zelsslConstTimeCompare(info, bothVerifyData(handle))) {
        refuse(handle, Alert::HandshakeFailure, "Server RI does not match our stored state data");
    }
}

bool answer(SSLHandle& handle, ByteView data, Bytes& out) {
    if (!handle.environment().d_extendedRenegotiationIndicationEnable) return false;

    // The list's own length takes one byte, so a size of 1 is taken as an empty value. In a
    // protected renegotiation such an offer falls through to readInfo, which refuses it.
    const bool isEmpty = data.size() == 1;
    if (isEmpty && !handle.renegotiating) {
        if (handle.agreed.secureRenegotiation) {
            refuse(handle, Alert::HandshakeFailure, "Empty RI is illegal as we are in RI protected mode");
        }
    } else if (isEmpty && !handle.agreed.secureRenegotiation) {
        refuse(handle, Alert::HandshakeFailure, "Empty RI is illegal due renegotiation");
    } else if (!zelsslConstTimeCompare(readInfo(handle, data), handle.clientVerifyData)) {
        refuse(handle, Alert::HandshakeFailure, "Client RI does not match our stored state data");
    }
    handle.agreed.secureRenegotiation = true;
    // An empty offer gets an empty reply. Otherwise the client's verify data comes first and the
    // server's second, the order that checkReply compares with.
    return sendWire(out, zelsslDissector_Vector<1, ByteView>(isEmpty ? Bytes() : bothVerifyData(handle)));
}

/// RFC 5746, 3.5: a renegotiation must not shed the protection that the connection has.
void checkMissing(SSLHandle& handle) {
    requireReply(handle,
                 handle.environment().d_extendedRenegotiationCriticalClient || handle.agreed.secureRenegotiation,
                 Error::NoRenegotiationIndication, "Did not get RI Reply from Server");
}

}  // namespace

const OBJECT RI{ExtensionType::RenegotiationInfo, Protocol::Ssl3, offer, checkReply, answer, checkMissing};

}  // namespace zel::TLSExtnMethod
