/*
 * Sends a GET through a libcurl easy handle and picks values out of the header lines that come
 * back. serviceGet builds the URL, runs the transfer under longstep::run and lets keepHeader
 * gather the head in a Headers object on its own stack. The outcome is judged after the handle is
 * freed: first the transfer result, then the status, then whether the head was complete.
 * headerValue searches the lines so returned.
 */
#include "webexport/servicerequest.h"

#include "core/longstep.h"
#include "platform/text.h"

#include <curl/curl.h>

#include <mutex>

namespace webexport {

namespace {

// Reports the whole chunk as consumed; a smaller count would make libcurl abort the transfer with
// a write error.
size_t discardBody(char*, size_t size, size_t n, void*) { return size * n; }

// libcurl's progress callback: the request breaks off once the program is asked to end.
int stopWhenAsked(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return longstep::stopRequested() ? 1 : 0; }

struct Headers {
    std::vector<std::string> lines;
    bool ended = false;  // the empty line that closes the head arrived
};

// libcurl hands over one header line per call, not NUL-terminated. The result must be the raw byte
// count, line end included, or the transfer fails.
size_t keepHeader(char* data, size_t size, size_t n, void* user) {
    auto* h = static_cast<Headers*>(user);
    std::string l(data, size * n);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    // A new status line (after an interim 1xx reply) starts the headers afresh.
    if (l.rfind("HTTP/", 0) == 0) {
        h->lines.clear();
        h->ended = false;
    }
    if (l.empty()) h->ended = true;
    // The cap bounds memory. Since ended is set before it, a head of more than 200 lines still
    // counts as complete. The status line and the closing empty line are stored as well.
    if (h->lines.size() < 200) h->lines.push_back(std::move(l));
    return size * n;
}

// The casts to unsigned char keep bytes from 0x80 up from comparing as negative and being cut off
// like blanks.
std::string trimmed(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
    return std::string(s.substr(a, b - a));
}

}  // namespace

std::vector<std::string> serviceGet(const WebUploadSettings& s,
                                    const std::vector<std::pair<std::string, std::string>>& query) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* c = curl_easy_init();
    if (!c) throw ServiceRequestError("no connection object");
    std::string url = "https://" + s.host + ":" + std::to_string(s.httpsPort) + "/request.php";
    char sep = '?';
    // Keys go in unescaped and must be URL-safe as given: a = "x y" and b = "1" become
    // ?a=x%20y&b=1.
    for (const auto& [k, v] : query) {
        char* e = curl_easy_escape(c, v.c_str(), static_cast<int>(v.size()));
        url += sep + k + "=" + (e ? e : "");
        curl_free(e);
        sep = '&';
    }
    Headers headers;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // An empty proxy string also overrides proxy settings from the environment.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Morvane");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(s.requestTimeoutMs));
    curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!s.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, s.caFile.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discardBody);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, keepHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &headers);
    // Progress is off by default in libcurl, and stopWhenAsked would then not be called.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, stopWhenAsked);
    CURLcode rc = CURLE_OK;
    // The window answers while the service takes its time.
    longstep::run([&] { rc = curl_easy_perform(c); });
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // Freed before the checks below, so that none of their exceptions leaks the handle; the status
    // had to be read first.
    curl_easy_cleanup(c);
    if (rc != CURLE_OK) throw ServiceRequestError(std::string("the request failed: ") + curl_easy_strerror(rc));
    if (status < 200 || status > 299) throw ServiceRequestError("the service answered HTTP " + std::to_string(status));
    // A head cut before its end may lack the status header: the request failed.
    if (!headers.ended) throw ServiceRequestError("the service's reply ended inside its head");
    return headers.lines;
}

std::string headerValue(const std::vector<std::string>& lines, const std::string& name) {
    for (const std::string& l : lines) {
        // Splitting at the first colon keeps later ones in the value: "X: 12:30" gives "12:30".
        // Lines without a colon, such as the closing empty one, are passed over.
        auto colon = l.find(':');
        if (colon == std::string::npos) continue;
        if (text::equalsNoCase(trimmed(std::string_view(l).substr(0, colon)), name))
            return trimmed(std::string_view(l).substr(colon + 1));
    }
    return {};
}

}  // namespace webexport
