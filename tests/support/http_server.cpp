/*
 * Serves HTTP on a loopback socket from one background thread, so that tests can see what a client
 * asks and choose what it hears. The loop accepts a connection, reads one request, stores a copy
 * under the mutex, calls the handler and sends its reply. The connection closes when its temporary
 * `Descriptor` dies after that, and only then is the next one accepted.
 */
#include "support/http_server.h"

#include <poll.h>
#include <sys/socket.h>

#include "platform/base/text.h"

namespace zel::test {
namespace {

/// False when the client has gone, or stays silent for too long.
bool receive(int connection, std::string& input) {
    constexpr int kPatienceMilliseconds = 20000;
    pollfd waiting{connection, POLLIN, 0};
    if (poll(&waiting, 1, kPatienceMilliseconds) <= 0) return false;
    char buffer[4096];
    const ssize_t count = recv(connection, buffer, sizeof buffer, 0);
    if (count > 0) input.append(buffer, static_cast<size_t>(count));
    return count > 0;
}

std::optional<HttpRequest> readRequest(int connection) {
    constexpr std::string_view kEndOfHead = "\r\n\r\n";
    constexpr std::string_view kLength = "Content-Length: ";
    std::string input;
    while (input.find(kEndOfHead) == std::string::npos) {
        if (!receive(connection, input)) return std::nullopt;
    }
    HttpRequest request;
    request.head = input.substr(0, input.find(kEndOfHead) + kEndOfHead.size());
    const size_t field = request.head.find(kLength);
    // The number ends at the CR, so "Content-Length: 5" makes the loop below wait for five bytes
    // after the head. Without the field there is no body.
    const size_t length = field == std::string::npos ? 0 : std::stoul(request.head.substr(field + kLength.size()));
    while (input.size() < request.head.size() + length) {
        if (!receive(connection, input)) return std::nullopt;
    }
    // "GET /a HTTP/1.1" has its first space at 3, so the target starts at 4 and runs up to the
    // space at 6.
    const size_t target = input.find(' ') + 1;
    request.method = input.substr(0, target - 1);
    request.target = input.substr(target, input.find(' ', target) - target);
    request.body = toBytes(asBytes(input).subspan(request.head.size()));
    return request;
}

}  // namespace

HttpServer::HttpServer(Handler handler) : handler_(std::move(handler)), thread_([this] { run(); }) {}

HttpServer::~HttpServer() {
    // The flag comes first: the connection then ends the poll at once instead of after its tick,
    // and being closed straight away it reads as a client that has gone.
    stopping_ = true;
    connectTo(port());
    thread_.join();
}

std::string HttpServer::url(std::string_view path) const {
    return concat("http://127.0.0.1:", port(), path);
}

std::vector<HttpRequest> HttpServer::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

void HttpServer::run() {
    constexpr int kTickMilliseconds = 1000;
    while (!stopping_) {
        pollfd waiting{listener_.descriptor(), POLLIN, 0};
        if (poll(&waiting, 1, kTickMilliseconds) > 0) serve(listener_.accept());
    }
}

void HttpServer::serve(int connection) {
    const std::optional<HttpRequest> request = readRequest(connection);
    if (!request) return;
    // Recorded before the reply goes out, so a client that has its answer finds its request in the
    // list. Released before the handler, which may thus call `requests()`.
    std::unique_lock lock(mutex_);
    requests_.push_back(*request);
    lock.unlock();

    const HttpReply reply = handler_(*request);
    std::string text;
    if (reply.hang) {
        receive(connection, text);
        return;
    }
    text = concat("HTTP/1.1 ", reply.status, " Status\r\nConnection: close\r\n", reply.headers);
    if (!reply.sizeUnknown) text += concat("Content-Length: ", reply.body.size(), "\r\n");
    text += concat("\r\n", asText(reply.body));
    send(connection, text.data(), text.size(), MSG_NOSIGNAL);
}

}  // namespace zel::test
