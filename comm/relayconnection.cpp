#include "comm/relayconnection.h"

#include "core/longstep.h"

#include <algorithm>
#include <cerrno>
#include <curl/curl.h>
#include <mutex>
#include <openssl/ssl.h>
#include <poll.h>

namespace comm {

namespace {

using Clock = std::chrono::steady_clock;

// A server-information reply is a few kilobytes; anything far larger is not the relay host.
constexpr std::size_t kMaxReplyBytes = 256 * 1024;

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool ipv6Literal(const std::string& host) { return host.find(':') != std::string::npos; }

// libcurl's progress callback during the connection: it breaks off once the program is asked to end.
int stopWhenAsked(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return longstep::stopRequested() ? 1 : 0; }

// The longest single wait of the socket: the program's request to end is looked at in between.
constexpr int kWaitSliceMs = 100;

}  // namespace

struct RelayConnection::Impl {
    CURL* curl = nullptr;
    curl_socket_t socket = CURL_SOCKET_BAD;
    int replyTimeoutMs = 0;
    Clock::time_point deadline{};
    bool deadlineSet = false;
    bool closed = false;
    std::string buffer;
    std::size_t received = 0;

    // True when the peer's TLS close_notify arrived. The engine reads an end of the stream
    // without it as an end too, so the session itself is asked.
    bool endedCleanly() const {
        const curl_tlssessioninfo* info = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_TLS_SSL_PTR, &info) != CURLE_OK || !info ||
            info->backend != CURLSSLBACKEND_OPENSSL || !info->internals)
            return false;
        return (SSL_get_shutdown(static_cast<const SSL*>(info->internals)) & SSL_RECEIVED_SHUTDOWN) != 0;
    }

    // Waits until the socket is ready for the event or the deadline passes; a request of the
    // program to end ends the wait as a connection that failed.
    void wait(short events) {
        for (;;) {
            if (longstep::stopRequested()) throw RelayConnectError("the program is asked to end");
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) throw RelayConnectError("the relay web host did not answer in time");
            pollfd p{socket, events, 0};
            int rc = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, kWaitSliceMs)));
            if (rc > 0) return;
            if (rc < 0 && errno != EINTR) throw RelayConnectError("waiting for the relay web host failed");
        }
    }
};

RelayConnection::RelayConnection(const RelaySettings& s) : m(std::make_unique<Impl>()) {
    globalInit();
    m->replyTimeoutMs = s.replyTimeoutMs;
    m->curl = curl_easy_init();
    if (!m->curl) throw RelayConnectError("no connection object");
    const std::string url = "https://" + (ipv6Literal(s.host) ? "[" + s.host + "]" : s.host) + ":" +
                            std::to_string(s.port) + "/";
    CURL* c = m->curl;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROXY, "");  // the relay host is reached directly
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, stopWhenAsked);
    // The request is written by hand as HTTP/1.0: no protocol may be negotiated in the handshake.
    curl_easy_setopt(c, CURLOPT_SSL_ENABLE_ALPN, 0L);
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!s.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, s.caFile.c_str());
    CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        std::string why = curl_easy_strerror(rc);
        curl_easy_cleanup(c);
        m->curl = nullptr;
        throw RelayConnectError("no connection to the relay web host: " + why);
    }
    curl_easy_getinfo(c, CURLINFO_ACTIVESOCKET, &m->socket);
}

RelayConnection::~RelayConnection() {
    if (m->curl) curl_easy_cleanup(m->curl);
}

void RelayConnection::send(std::string_view bytes) {
    m->deadline = Clock::now() + std::chrono::milliseconds(m->replyTimeoutMs);
    m->deadlineSet = true;
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t n = 0;
        CURLcode rc = curl_easy_send(m->curl, bytes.data() + done, bytes.size() - done, &n);
        if (rc == CURLE_AGAIN) {
            m->wait(POLLOUT);
            continue;
        }
        if (rc != CURLE_OK) throw RelayConnectError("sending to the relay web host failed");
        done += n;
    }
}

std::optional<std::string> RelayConnection::nextLine() {
    if (!m->deadlineSet) {
        m->deadline = Clock::now() + std::chrono::milliseconds(m->replyTimeoutMs);
        m->deadlineSet = true;
    }
    for (;;) {
        std::size_t lf = m->buffer.find('\n');
        if (lf != std::string::npos) {
            std::string line = m->buffer.substr(0, lf);
            m->buffer.erase(0, lf + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        if (m->closed) {
            if (m->buffer.empty()) return std::nullopt;
            std::string line = std::move(m->buffer);
            m->buffer.clear();
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        char chunk[4096];
        std::size_t n = 0;
        CURLcode rc = curl_easy_recv(m->curl, chunk, sizeof chunk, &n);
        if (rc == CURLE_AGAIN) {
            m->wait(POLLIN);
            continue;
        }
        // A stream that ends without its TLS end (close_notify) was cut off and may have lost
        // the reply's last bytes; the reply counts only after a clean end.
        if (rc != CURLE_OK || (n == 0 && !m->endedCleanly()))
            throw RelayConnectError("the relay web host's reply was cut off");
        if (n == 0) {
            m->closed = true;
            continue;
        }
        m->received += n;
        if (m->received > kMaxReplyBytes) throw ReplyError("the reply is larger than any relay reply");
        m->buffer.append(chunk, n);
    }
}

}  // namespace comm
