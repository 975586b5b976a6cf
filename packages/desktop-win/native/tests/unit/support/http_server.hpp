/*
 * Serves canned HTTP answers on a loopback port chosen by the system, from one background thread
 * that handles a single connection at a time. The test registers an HttpAnswer per path with set,
 * builds addresses with url, and the thread looks the path up for each request, falling back to a
 * 404. All waiting goes through wait_readable, which polls in 50 ms slices and checks stopping_.
 * That check is what lets the destructor stop the thread even while a client is holding an endless
 * answer open.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests that need answers a real backend would never give
// on purpose: a body cut short, an answer that never ends. One connection at a time.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace qv::test {

// Content-Length always announces the whole body; shape only decides how much of it is actually
// sent.
struct HttpAnswer {
    enum class Shape {
        whole,      ///< the body as it is
        truncated,  ///< announces the whole body, sends half of it, closes
        endless,    ///< announces the body, sends a little of it, then nothing until the client gives up
    };
    int status = 200;
    std::string body;
    Shape shape = Shape::whole;
};

class HttpServer {
public:
    // Port zero in the zeroed address lets the system pick a free port, which getsockname then
    // reads back; the thread starts last, once port_ is known.
    HttpServer() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("the test HTTP server could not listen");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;
    // Setting stopping_ makes every wait_readable return false within about 50 ms, and the join
    // comes before close so serve never touches a closed listener.
    ~HttpServer() {
        stopping_ = true;
        thread_.join();
        ::close(listener_);
    }

    /// "http://127.0.0.1:<port><path>"
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    void set(const std::string& path, HttpAnswer answer) {
        std::lock_guard lock(mutex_);
        answers_[path] = std::move(answer);
    }

private:
    // Returns true as soon as fd has data or a pending connection, and false only once the server
    // is stopping.
    bool wait_readable(int fd) {
        while (!stopping_) {
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, 50) > 0) return true;
        }
        return false;
    }

    static void send_all(int fd, const std::string& data) {
        std::size_t sent = 0;
        while (sent < data.size()) {
            // MSG_NOSIGNAL keeps a client that has already hung up from raising SIGPIPE; any
            // failed send simply stops the rest.
            const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }

    void serve() {
        while (wait_readable(listener_)) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::string request;
            char buffer[4096];
            // Reads only up to the blank line that ends the headers; a request body is never read.
            while (request.find("\r\n\r\n") == std::string::npos && wait_readable(client)) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            // The path is the text between the first and second spaces of the request line, so
            // "GET /a HTTP/1.1" gives "/a".
            const auto start = request.find(' ') + 1;
            const std::string path = request.substr(start, request.find(' ', start) - start);
            HttpAnswer answer{404, "not here", HttpAnswer::Shape::whole};
            {
                std::lock_guard lock(mutex_);
                // Copied under the lock so set may run on the test thread while a request is being
                // answered.
                if (auto found = answers_.find(path); found != answers_.end()) answer = found->second;
            }
            send_all(client, "HTTP/1.1 " + std::to_string(answer.status) + " X\r\nContent-Length: " +
                                 std::to_string(answer.body.size()) + "\r\nConnection: close\r\n\r\n");
            if (answer.shape == HttpAnswer::Shape::whole) send_all(client, answer.body);
            if (answer.shape == HttpAnswer::Shape::truncated)
                send_all(client, answer.body.substr(0, answer.body.size() / 2));
            if (answer.shape == HttpAnswer::Shape::endless) {
                // Sends at most 16 bytes, then drains the connection until the client closes it or
                // the server stops.
                send_all(client, answer.body.substr(0, 16));
                while (wait_readable(client) && ::recv(client, buffer, sizeof buffer, 0) > 0) {}
            }
            ::close(client);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::map<std::string, HttpAnswer> answers_;
    std::thread thread_;
};

}  // namespace qv::test
