/*
 * Pads an outgoing ClientHello and checks the padding of a received one. `pad` measures the hello
 * as it stands, with pre_shared_key and its empty binder already in the list, so whatever is added
 * afterwards would make the measured length wrong.
 */
#include "session/session.h"
#include "tls13/extensions/processors.h"

namespace zel {
namespace {

using namespace zelsslTLS13;

using zelsslProtocolDissector::SSLV3Extension_PADDING;

void pad(tls13ProtocolProcessor& protocol, TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13Padding::encode");
    const SSLHandle& handle = protocol.handle();
    const bool offersTicket = list.contains(ExtensionType::PreSharedKey);
    // A hello that offers a cached session without a ticket goes out as it is.
    if (!handle.environment().d_paddingEnable || !(handle.session->isNew || offersTicket)) return;
    if (const auto padding = SSLV3Extension_PADDING::forHello(wireLength(protocol.state().clientHello))) {
        // pre_shared_key has to stay last.
        list.insert(offersTicket ? list.end() - 1 : list.end(), list.make(ExtensionType::Padding, *padding));
    } else {
        cms_traceException(zelsslDissectorException(DissectorError::Malformed, "not needed"));
    }
}

bool check(tls13ProtocolProcessor& protocol, const TLSV13SingleExtension& extension) {
    ZEL_TRACE_FUNCTION("tls13Padding::decode");
    try {
        extension.as<SSLV3Extension_PADDING>();
    } catch (const zelsslDissectorException& notZero) {
        cms_traceException(notZero);
        // With padding disabled, a malformed body is only traced. The extension still counts as
        // present, so a second one is refused as a duplicate.
        if (protocol.handle().environment().d_paddingEnable) {
            ZEL_TRACE_INFO("PADDING Not correct");
            protocol.fail(Alert::DecodeError, Error::CoreBadMessage);
        }
        ZEL_TRACE_INFO("PADDING Not valid");
    }
    return true;
}

}  // namespace

const tls13ExtnProcessor tls13Padding{ExtensionType::Padding, pad, check};

}  // namespace zel
