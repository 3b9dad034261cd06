#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/bytes.h"
#include "support/peer.h"

namespace zel::test {

struct HttpRequest {
    std::string method;
    std::string target;
    /// The request line and all header lines.
    std::string head;
    Bytes body;
};

struct HttpReply {
    Bytes body = {};
    int status = 200;
    /// Further header lines, each ending in CR LF.
    std::string headers = {};
    /// Leave out Content-Length, so that the body runs until the connection closes.
    bool sizeUnknown = false;
    /// Say nothing until the client gives up.
    bool hang = false;
};

/// An HTTP server on loopback. The handler runs on the server's thread, for one request at a time.
class HttpServer {
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;

    explicit HttpServer(Handler handler);
    ~HttpServer();

    int port() const { return listener_.port(); }
    std::string url(std::string_view path = "/") const;
    /// All requests so far.
    std::vector<HttpRequest> requests() const;

private:
    void run();
    void serve(int connection);

    Handler handler_;
    Listener listener_;
    mutable std::mutex mutex_;
    std::vector<HttpRequest> requests_;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

}  // namespace zel::test
