/*
 * Checks the URL, hands the query to the configured transport and lets through only a body that
 * came with status 200 and fits the size limit.
 */
#include "platform/revocation/http_client.h"

#include "platform/base/text.h"
#include "platform/revocation/source_error.h"
#include "platform/revocation/url.h"

namespace zel {

Bytes ZELHttpClient::fetch(const HttpQuery& query) const {
    constexpr long kOk = 200;
    if (!isHttpUrl(query.url)) throw ZELDIRException(SourceError::BadLocation, "not an HTTP URL");
    if (!transport_) throw ZELException(PlatformError::LibraryNotLoaded, "HTTP is not switched on");

    HttpAnswer answer = transport_(query, options_);
    if (answer.status != kOk) throw ZELDIRException(SourceError::QueryFailed, concat("HTTP status ", answer.status));
    // The transport can be any function, so the limit is enforced here whether or not it kept to
    // it.
    if (answer.body.size() > options_.maxResponseSize) {
        throw ZELDIRException(SourceError::QueryFailed, "the response is too large");
    }
    return std::move(answer.body);
}

}  // namespace zel
