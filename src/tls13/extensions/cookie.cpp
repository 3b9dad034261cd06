#include "tls13/extensions/processors.h"

namespace zel {
namespace {

using namespace zelsslTLS13;

void echo(tls13ProtocolProcessor& protocol, TLSV13ExtensionList& list) {
    ZEL_TRACE_FUNCTION("tls13Cookie::encode");
    if (const auto& cookie = protocol.state().cookie) list.add(TLSV13Extension_Cookie{*cookie});
}

bool keep(tls13ProtocolProcessor& protocol, const TLSV13SingleExtension& extension) {
    ZEL_TRACE_FUNCTION("tls13Cookie::decode");
    protocol.state().cookie = extension.as<TLSV13Extension_Cookie>().cookie;
    return true;
}

}  // namespace

const tls13ExtnProcessor tls13Cookie{ExtensionType::Cookie, echo, keep};

}  // namespace zel
