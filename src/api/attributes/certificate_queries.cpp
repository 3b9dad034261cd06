#include "api/attributes/attribute_frame.h"
#include "api/attributes/readout.h"
#include "certificates/own_key.h"
#include "connection/ssl_handle.h"
#include "environment/context.h"

using namespace zel;
using namespace zel::attributes;

namespace {

struct Description {
    const CertificateInfo* info = nullptr;
    int status = ZEL_OK;
};

Description describeOwnCertificate(const Target& target) {
    const std::string_view label = target.socket ? std::string_view() : target.settings.d_keyringLabel;
    const ZELKeyRecord* key = target.socket ? target.connection().keyRecord : nullptr;
    if (!key) key = cms_getCertByLabel(*target.env.d_context, label, target.socket);
    if (!key) return {nullptr, old2newerr(Error::BadKeyFileLabel)};
    return {&key->certificateInfo(), key->loadStatus().ok() ? ZEL_OK : old2newerr(key->loadStatus())};
}

/// A renegotiation may bring another certificate; what was handed out before it stays valid.
Description describePeerCertificate(const Target& target) {
    if (!target.socket) return {nullptr, ZEL_INVALID_HANDLE};
    const SSLHandle& connection = target.connection();
    if (!connection.session || connection.provenSession().peerCertChain.empty()) return {};

    const Bytes& certificate = connection.provenSession().peerCertChain;
    CertificateInfo& info = AttributeReadout::of(*target.socket).peerCertificates[std::string(asText(certificate))];
    if (info.count() != 0) return {&info};
    const Result result = cms_getNewCertData(certificate, info, connection.context.factory());
    return {&info, result.ok() ? ZEL_OK : old2newerr(result)};
}

Description describe(const Target& target, int id) {
    const bool ready = target.socket ? target.heldConnection && target.socket->d_state == SocketState::Started
                                     : target.env.isInitialised();
    if (!ready) return {nullptr, ZEL_INVALID_STATE};
    switch (id) {
        case ZEL_PEER_CERT_INFO: return describePeerCertificate(target);
        case ZEL_LOCAL_CERT_INFO: return describeOwnCertificate(target);
        default: return {nullptr, ZEL_ATTRIBUTE_INVALID_ID};
    }
}

}  // namespace

int zel_attribute_get_cert_info(zel_handle handle, int id, const cms_cert_data_elem_t** elements, int* count) {
    return attributeCall(__func__, handle, [&]() -> int {
        if (!elements || !count) return ZEL_INVALID_PARAMETER;
        *elements = nullptr;
        *count = 0;
        return withTarget(handle, [&](const Target& target) {
            const auto [info, status] = describe(target, id);
            if (info) {
                *elements = info->data();
                *count = info->count();
            }
            return status;
        });
    });
}

int zel_attribute_get_data(zel_handle soc, int id, void** data) {
    return attributeCall(__func__, soc, [&]() -> int {
        if (!data) return ZEL_INVALID_PARAMETER;
        return withTarget(soc, [&](const Target& target) {
            if (!target.socket) return ZEL_INVALID_HANDLE;
            if (id != ZEL_DATA_SUPPORTED_KEYS && id != ZEL_DATA_SERVER_ISSUERS) return ZEL_ATTRIBUTE_INVALID_ID;
            ZELSSLSocHandle& socket = *target.socket;
            const CertificateChoice* const choice = socket.certificateChoiceIfAny();
            const std::vector<std::string> none;
            const auto& texts = !choice                         ? none
                                : id == ZEL_DATA_SUPPORTED_KEYS ? choice->d_candidateKeyLabels
                                                                : choice->d_serverIssuerNames;
            *data = AttributeReadout::of(socket).keepList(texts);
            return ZEL_OK;
        });
    });
}
