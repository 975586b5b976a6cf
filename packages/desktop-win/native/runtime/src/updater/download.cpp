#include "runtime/updater/download.hpp"

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <mutex>

namespace qv::runtime::updater {

namespace {

// Lets unique_ptr call curl_easy_cleanup on every return path of fetch_to.
struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// State shared between fetch_to and both callbacks through curl's user pointer. It lives on
// fetch_to's stack, which outlasts curl_easy_perform, and sink and progress point at fetch_to's
// arguments.
struct Transfer {
    const BodySink* sink = nullptr;
    std::size_t received = 0;
    std::optional<std::string> sink_failure;
    std::size_t max_bytes = 0;
    bool too_large = false;
    bool started = false;
    const TransferProgress* progress = nullptr;
    CURL* handle = nullptr;
};

// The write callback. Returning CURL_WRITEFUNC_ERROR instead of bytes makes curl stop with an
// error, which fetch_to explains from too_large or sink_failure.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (!transfer.started) {
        transfer.started = true;
        curl_off_t length = -1;
        // The length is -1 when the server announced none, and is then reported as nullopt.
        curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (transfer.progress->started)
            transfer.progress->started(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length))
                                                   : std::nullopt);
    }
    // For example, with max_bytes 1000, 900 bytes received and a 200-byte chunk, the chunk is
    // refused and none of it reaches the sink.
    if (transfer.received + bytes > transfer.max_bytes) {
        transfer.too_large = true;
        return CURL_WRITEFUNC_ERROR;
    }
    transfer.received += bytes;
    if (auto taken = (*transfer.sink)(std::span(reinterpret_cast<const std::uint8_t*>(data), bytes)); !taken) {
        transfer.sink_failure = taken.error();
        return CURL_WRITEFUNC_ERROR;
    }
    // Progress is reported only after the sink has taken the bytes.
    if (transfer.progress->received) transfer.progress->received(bytes);
    return bytes;
}

// Returning nonzero aborts the transfer with CURLE_ABORTED_BY_CALLBACK, which fetch_to reports as
// the program ending.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto& transfer = *static_cast<Transfer*>(user);
    return transfer.progress->cancelled && transfer.progress->cancelled() ? 1 : 0;
}

// curl_global_init must run once before any handle and is not thread-safe, so call_once guards
// concurrent first calls.
void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Formats a duration to one truncated decimal and drops ".0": 1500 ms gives "1.5 s", 1450 ms gives
// "1.4 s" and 30000 ms gives "30 s".
std::string seconds(std::chrono::milliseconds duration) {
    const auto tenths = duration.count() / 100;
    return std::to_string(tenths / 10) + (tenths % 10 != 0 ? "." + std::to_string(tenths % 10) : "") + " s";
}

}  // namespace

Result<void> check_transport(std::string_view url, std::string_view what, bool allow_loopback_http) {
    if (url.starts_with("https://")) return {};
    if (allow_loopback_http) {
        const std::string_view rest = url.starts_with("http://") ? url.substr(7) : std::string_view();
        if (rest.starts_with("127.0.0.1:") || rest.starts_with("127.0.0.1/")) return {};
    }
    // The error quotes at most the first 200 characters of the address.
    return fail(std::string(what) + " must be fetched over HTTPS, not from " + std::string(url.substr(0, 200)));
}

// Holds the whole body in memory, bounded by limits.max_bytes through fetch_to.
Result<std::string> fetch(std::string_view url, std::string_view what, const TransferLimits& limits,
                          const TransferProgress& progress) {
    std::string body;
    const BodySink append = [&body](std::span<const std::uint8_t> bytes) -> Result<void> {
        body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return {};
    };
    if (auto fetched = fetch_to(url, what, limits, append, progress); !fetched) return fail(fetched.error());
    return body;
}

Result<void> fetch_to(std::string_view url, std::string_view what, const TransferLimits& limits, const BodySink& sink,
                      const TransferProgress& progress) {
    // The address is checked before curl starts; the protocol options below repeat the restriction
    // inside curl.
    if (auto allowed = check_transport(url, what, limits.allow_loopback_http); !allowed) return fail(allowed.error());
    init_curl_once();
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle) return fail(std::string(what) + " could not be fetched: the transfer library failed to start");
    const std::string address(url);
    Transfer transfer;
    transfer.sink = &sink;
    transfer.max_bytes = limits.max_bytes;
    transfer.progress = &progress;
    transfer.handle = handle.get();
    // Zeroed, so the check at the end can tell whether curl wrote any detail; it must stay alive
    // through curl_easy_perform.
    char error[CURL_ERROR_SIZE] = {};
    CURL* curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, limits.allow_loopback_http ? "http,https" : "https");
    // Redirects may lead only to HTTPS, even when loopback HTTP is allowed for the first request.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // workers must not get signals for timeouts
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.timeout.count()));
    // The stall timeout also bounds connecting. Below, less than 1 byte per second for that many
    // whole seconds aborts the transfer: 2500 ms gives 2 s, and 500 ms is raised to 1 s.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.stall_timeout.count()));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                     std::max(1L, static_cast<long>(limits.stall_timeout.count() / 1000)));
    // Lets curl refuse early when the announced size is over the limit; on_body still checks the
    // bytes that actually arrive.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
    // An empty string accepts every encoding curl supports and has curl decode the body.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Quorvane-Updater");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    // Must be 0, or curl never calls on_progress and cancelling is impossible.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    // HTTP error statuses do not fail the transfer; the status is checked after it ends.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 0L);

    const CURLcode code = curl_easy_perform(curl);
    // Checked first because the sink's own error says more than curl's generic write error.
    if (transfer.sink_failure) return fail(*transfer.sink_failure);
    const std::string prefix = std::string(what) + " could not be fetched: ";
    if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED)
        return fail(prefix + "it is larger than " + std::to_string(limits.max_bytes) + " bytes");
    // Both the total timeout and the low-speed limit end with this code, which is why the message
    // names both.
    if (code == CURLE_OPERATION_TIMEDOUT)
        return fail(prefix + "it did not arrive within " + seconds(limits.timeout) + ", or nothing came for " +
                    seconds(limits.stall_timeout));
    if (code == CURLE_ABORTED_BY_CALLBACK) return fail(prefix + "the program is ending");
    if (code == CURLE_PARTIAL_FILE) return fail(prefix + "the transfer ended before the whole file arrived");
    if (code != CURLE_OK) return fail(prefix + (error[0] ? std::string(error) : curl_easy_strerror(code)));
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Only 200 counts as success, so 204 or 206 fails. After redirects, the status is that of the
    // final response.
    if (status != 200) return fail(prefix + "the server answered HTTP " + std::to_string(status));
    return {};
}

}  // namespace qv::runtime::updater
