/*
 * Carries out HTTP transfers over a libcurl that is loaded at run time. The transport owns one
 * shared holder, which loads and initialises the library at the first transfer and hands the same
 * function table to later ones. Each call then builds a one-use transfer object with its own easy
 * handle, so calls on different threads share only the loaded library. The object applies the
 * options, then the query, runs the transfer and collects the body through a callback.
 */
#include <curl/curl.h>
#include <sys/select.h>

#include <mutex>

#include "platform/base/dynamic_library.h"
#include "platform/revocation/http_client.h"
#include "platform/revocation/source_error.h"

namespace zel {
namespace {

struct Curl {
    explicit Curl(const std::string& name) : library(name, {"libcurl.so.4", "libcurl-gnutls.so.4"}) {
        // The mutex is static because curl_global_init changes state of the whole process, so two
        // objects made for different library names must also take turns.
        static std::mutex initialising;
        const std::lock_guard lock(initialising);
        check(curl_global_init(CURL_GLOBAL_DEFAULT));
    }

    void check(CURLcode code) const {
        if (code != CURLE_OK) throw ZELDIRException(SourceError::NoConnection, curl_easy_strerror(code));
    }

    // Comes before the imports, which are initialised from it in order of declaration.
    DynamicLibrary library;
    ZEL_IMPORT(library, curl_global_init);
    ZEL_IMPORT(library, curl_easy_init);
    ZEL_IMPORT(library, curl_easy_cleanup);
    ZEL_IMPORT(library, curl_easy_setopt);
    ZEL_IMPORT(library, curl_easy_getinfo);
    ZEL_IMPORT(library, curl_easy_perform);
    ZEL_IMPORT(library, curl_easy_strerror);
    ZEL_IMPORT(library, curl_slist_append);
    ZEL_IMPORT(library, curl_slist_free_all);
    ZEL_IMPORT(library, curl_multi_init);
    ZEL_IMPORT(library, curl_multi_cleanup);
    ZEL_IMPORT(library, curl_multi_add_handle);
    ZEL_IMPORT(library, curl_multi_remove_handle);
    ZEL_IMPORT(library, curl_multi_perform);
    ZEL_IMPORT(library, curl_multi_fdset);
    ZEL_IMPORT(library, curl_multi_info_read);
};

class Transfer {
public:
    Transfer(const Curl& curl, const HttpOptions& options) : curl_(curl), options_(options) {
        // Throwing here skips the destructor, which is harmless because there is no handle yet and
        // the header list is still null.
        if (!easy_) curl_.check(CURLE_FAILED_INIT);
    }
    ~Transfer() {
        curl_.curl_easy_cleanup(easy_);
        curl_.curl_slist_free_all(headers_);
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Good for one call per object: the answer is moved out, and a second run would add the header
    // lines again. The query must outlive the call, since libcurl keeps a pointer to the body and
    // does not copy it.
    HttpAnswer run(const HttpQuery& query) {
        applyOptions();
        applyQuery(query);
        const CURLcode result = options_.poll ? curl_.curl_easy_perform(easy_) : performWithSelect();
        // receive() turns data away when the limit is passed or memory runs out, and libcurl
        // reports both as a write error. The caller is told of a size limit instead.
        curl_.check(result == CURLE_WRITE_ERROR ? CURLE_FILESIZE_EXCEEDED : result);
        curl_.check(curl_.curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &answer_.status));
        return std::move(answer_);
    }

private:
    template <class Value>
    void set(CURLoption option, Value value) {
        curl_.check(curl_.curl_easy_setopt(easy_, option, value));
    }

    // Sets what does not depend on the query. CURLOPT_NOSIGNAL keeps libcurl from using signals
    // for its timeouts, which would not suit a process with several threads.
    void applyOptions() {
        set(CURLOPT_PROTOCOLS_STR, "http,https");  // This binds redirections too.
        set(CURLOPT_FOLLOWLOCATION, 1L);
        set(CURLOPT_MAXREDIRS, options_.maxRedirects);
        set(CURLOPT_POSTREDIR, long{CURL_REDIR_POST_301 | CURL_REDIR_POST_302});
        // Setting both, even to nothing, keeps the proxy variables of the process out of it.
        set(CURLOPT_PROXY, options_.proxy.c_str());
        set(CURLOPT_NOPROXY, "");
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_TIMEOUT, std::min(options_.timeout, kLongestTimeout));
        set(CURLOPT_CONNECTTIMEOUT, std::min(options_.connectTimeout, kLongestTimeout));
        set(CURLOPT_WRITEFUNCTION, &Transfer::receive);
        set(CURLOPT_WRITEDATA, this);
    }

    void applyQuery(const HttpQuery& query) {
        set(CURLOPT_URL, query.url.c_str());
        if (!query.header.empty()) addHeader(query.header);
        // A content type is what makes this a POST. The size is given explicitly because the body
        // is binary and may hold zero bytes, and the empty "Expect:" stops libcurl from waiting
        // for a "100 Continue" before it sends the body.
        if (!query.contentType.empty()) {
            addHeader("Content-Type: " + query.contentType);
            addHeader("Expect:");
            set(CURLOPT_POSTFIELDSIZE, static_cast<long>(query.body.size()));
            set(CURLOPT_POSTFIELDS, query.body.data());
        }
        set(CURLOPT_HTTPHEADER, headers_);
    }

    void addHeader(const std::string& line) {
        // On failure the old list is untouched, so headers_ is replaced only after the check and
        // the destructor can still free it.
        curl_slist* extended = curl_.curl_slist_append(headers_, line.c_str());
        if (!extended) throw std::bad_alloc();
        headers_ = extended;
    }

    /// Taking less than is offered ends the transfer.
    static size_t receive(char* data, size_t /*size, always 1*/, size_t count, void* context) noexcept {
        auto& self = *static_cast<Transfer*>(context);
        // With a limit of 100 and 90 bytes held, 10 more are taken, but 20 more make 110 and end
        // the transfer. A limit of 0 refuses any body that is not empty. It is noexcept because no
        // exception may pass through libcurl's C frames.
        if (self.answer_.body.size() + count > self.options_.maxResponseSize) return 0;
        try {
            append(self.answer_.body, asBytes({data, count}));
            return count;
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }

    // Drives the same easy handle through the multi interface, so that the waiting is done by
    // select() here. A failure of the multi interface itself leaves no finished message and
    // becomes CURLE_FAILED_INIT.
    CURLcode performWithSelect() {
        constexpr suseconds_t kTickMicroseconds = 50000;
        CURLM* multi = curl_.curl_multi_init();
        if (!multi) return CURLE_FAILED_INIT;
        curl_.curl_multi_add_handle(multi, easy_);
        for (int running = 0; curl_.curl_multi_perform(multi, &running) == CURLM_OK && running != 0;) {
            fd_set readable{}, writable{}, failed{};
            int highest = -1;
            curl_.curl_multi_fdset(multi, &readable, &writable, &failed, &highest);
            // The wait is short because libcurl checks its own timeouts only when it is called.
            // When it has no descriptor to offer, highest stays -1 and select(0, ...) merely
            // sleeps for 50 ms.
            timeval tick{0, kTickMicroseconds};
            select(highest + 1, &readable, &writable, &failed, &tick);
        }
        int further = 0;
        const CURLMsg* message = curl_.curl_multi_info_read(multi, &further);
        // The message belongs to the multi handle, so its result is copied out before the cleanup.
        const CURLcode result = message ? message->data.result : CURLE_FAILED_INIT;
        curl_.curl_multi_remove_handle(multi, easy_);
        curl_.curl_multi_cleanup(multi);
        return result;
    }

    /// libcurl counts milliseconds in an int, and refuses more.
    static constexpr long kLongestTimeout = INT32_MAX / 1000;

    const Curl& curl_;
    const HttpOptions& options_;
    // Initialised through curl_, which must therefore be declared before it.
    CURL* const easy_ = curl_.curl_easy_init();
    curl_slist* headers_ = nullptr;
    HttpAnswer answer_;
};

class LazyCurl {
public:
    explicit LazyCurl(std::string name) : name_(std::move(name)) {}

    const Curl& get() {
        const std::lock_guard lock(mutex_);
        // If loading throws, curl_ stays null and the next transfer tries again. Once set it is
        // not replaced, so the reference stays good after the lock is released.
        if (!curl_) curl_ = std::make_unique<Curl>(name_);
        return *curl_;
    }

private:
    const std::string name_;
    std::mutex mutex_;
    std::unique_ptr<Curl> curl_;
};

}  // namespace

HttpTransport makeCurlTransport(std::string libraryName) {
    // std::function needs a callable that can be copied, and LazyCurl holds a mutex, hence the
    // shared pointer. Copies of the transport share one library.
    return
        [curl = std::make_shared<LazyCurl>(std::move(libraryName))](
            const HttpQuery& query, const HttpOptions& options) { return Transfer(curl->get(), options).run(query); };
}

}  // namespace zel
