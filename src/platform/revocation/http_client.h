#pragma once

#include <functional>
#include <string>

#include "platform/base/bytes.h"

namespace zel {

struct HttpOptions {
    /// "host" or "host:port"; empty for none.
    std::string proxy;
    uint64_t maxResponseSize = 0;
    /// In seconds, with 0 for no limit. The first is for the whole transfer.
    long timeout = 0;
    long connectTimeout = 0;
    long maxRedirects = 0;
    /// Wait with poll(), or else with select().
    bool poll = true;
};

struct HttpQuery {
    std::string url;
    /// Empty for a GET; else the type of `body`, which is posted.
    std::string contentType = {};
    Bytes body = {};
    /// One further header line.
    std::string header = {};
};

struct HttpAnswer {
    long status = 0;
    Bytes body;
};

/// Carries out one transfer, on any thread. Throws a `ZELException` if that fails.
using HttpTransport = std::function<HttpAnswer(const HttpQuery&, const HttpOptions&)>;

/// A transport over libcurl, or the library of that name if one is given. It is loaded for the first transfer.
HttpTransport makeCurlTransport(std::string libraryName);

class ZELHttpClient {
public:
    /// Without a transport every fetch fails.
    ZELHttpClient(HttpTransport transport, HttpOptions options)
        : transport_(std::move(transport)), options_(std::move(options)) {}

    /// The body of a successful answer. Throws a `ZELException` for anything else, and for a URL that is not HTTP's.
    Bytes fetch(const HttpQuery& query) const;

private:
    HttpTransport transport_;
    HttpOptions options_;
};

}  // namespace zel
