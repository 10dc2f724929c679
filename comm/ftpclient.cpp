/*
 * Carries out FTP operations through one libcurl handle, which keeps the control connection open
 * between calls. Each operation clears and refills the handle's options with prepare, adds its
 * own, and runs through perform, which also makes the wait breakable. The current folder is kept
 * here as URL segments and put into each request, so changeDir decides where the later calls work.
 * connect must have succeeded first; the operations throw FtpError otherwise. Names are checked
 * before they go into a URL or a command, and libcurl's result codes become FtpError, marked when
 * the connection was lost.
 */
#include "comm/ftpclient.h"

#include "core/longstep.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace comm {

namespace {

// libcurl's global set-up must not run twice at the same time, so clients created on several
// threads share this one call.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A path segment as it goes into the URL.
std::string escaped(CURL* c, const std::string& s) {
    // Escaping keeps a segment from changing the URL's structure: "a b#1" becomes "a%20b%231", and
    // a "/" would become "%2F". A null result gives an empty string, and curl_free accepts null.
    char* e = curl_easy_escape(c, s.c_str(), static_cast<int>(s.size()));
    std::string out = e ? e : "";
    curl_free(e);
    return out;
}

// Claims the whole block as handled, because libcurl takes a smaller count as a write error.
// Without a callback libcurl would write to standard output.
size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

// libcurl's progress callback: a command or transfer breaks off once the program is asked to end.
int stopWhenAsked(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return longstep::stopRequested() ? 1 : 0; }

// Every exchange with the server waits off the user-interface thread (core/longstep.h).
CURLcode perform(CURL* c) {
    // The step fills rc by reference, so this relies on longstep::run coming back only after the
    // step has ended.
    CURLcode rc = CURLE_OK;
    longstep::run([&] { rc = curl_easy_perform(c); });
    return rc;
}

// A failed command: a time-out or a broken connection is told apart from a refusal.
FtpError failure(const std::string& what, CURLcode rc) {
    // The second FtpError argument is true for these codes: a time-out gives true, a missing
    // remote file gives false. A stop asked for by the user arrives as an aborted callback and so
    // gives false too.
    const bool lost = rc == CURLE_OPERATION_TIMEDOUT || rc == CURLE_COULDNT_CONNECT || rc == CURLE_RECV_ERROR ||
                      rc == CURLE_SEND_ERROR || rc == CURLE_GOT_NOTHING || rc == CURLE_FTP_ACCEPT_TIMEOUT ||
                      rc == CURLE_SSL_CONNECT_ERROR;
    return FtpError(what + ": " + curl_easy_strerror(rc), lost);
}

// A name as a command argument: one line, no folder part (the server would resolve one
// against the current folder, so "../x" would land outside it).
void checkName(const std::string& name) {
    // rename and remove put the name unescaped into a command line, where a CR or LF would end the
    // command and begin another.
    if (name.empty() || name.find_first_of("\r\n/\\") != std::string::npos || name == "." || name == "..")
        throw FtpError("not a file name");
}

}  // namespace

bool plausibleHost(const std::string& h) {
    // 253 characters is the longest a DNS name can be in text form. The colon is let through for
    // IPv6 addresses; characters such as "/", "@" and "?" are refused because they would split the
    // URL differently.
    if (h.empty() || h.size() > 253) return false;
    for (char c : h)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == ':'))
            return false;
    return true;
}

// The handle exists from connect until reset, while connected turns true only after the login
// worked. User and password are kept because prepare has to set them again for each request.
struct FtpClient::Impl {
    FtpSettings settings;
    CURL* curl = nullptr;
    std::string base;    // "ftp://host:port/"
    std::string folder;  // current folder, as URL segments ending in "/"
    bool connected = false;
    std::string user, password;

    // Can be called without a handle and more than once. It leaves base, folder and login data as
    // they are; connect overwrites them.
    void reset() {
        if (curl) {
            CURL* c = curl;
            longstep::run([c] { curl_easy_cleanup(c); });  // sends QUIT on a live connection
        }
        curl = nullptr;
        connected = false;
    }

    void prepare(const std::string& url) {
        // Drops the options of the previous operation, among them pointers to a closed file or a
        // finished listing, but keeps the live connection. Options set before prepare are
        // therefore lost.
        curl_easy_reset(curl);
        CURL* c = curl;
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        // An empty string switches proxies off, including those named in environment variables.
        curl_easy_setopt(c, CURLOPT_PROXY, "");
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeoutMs));
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.transferTimeoutMs));
        // Every wait for the server ends after the reply time-out: a reply on the control
        // connection, and a transfer that stalls below the low-speed limit.
        const long replySeconds = std::max(1L, static_cast<long>((settings.replyTimeoutMs + 999) / 1000));
        curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, replySeconds);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(std::max(1, settings.lowSpeedBytes)));
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, replySeconds);
        // Changes to the target folder with one CWD for the whole path instead of one for each
        // segment.
        curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
        curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 1L);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
        // libcurl calls the progress callback only while NOPROGRESS is 0; without this line a stop
        // request would go unnoticed during a transfer.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, stopWhenAsked);
        curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str());
        if (settings.tls) {
            curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
            curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
            curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
            if (!settings.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, settings.caFile.c_str());
        }
    }
};

FtpClient::FtpClient(FtpSettings settings) : m(std::make_unique<Impl>()) {
    globalInit();
    m->settings = std::move(settings);
}

FtpClient::~FtpClient() { m->reset(); }

void FtpClient::connect(const std::string& host, const std::string& user, const std::string& password) {
    // An earlier connection is ended first, so it is gone even when the new host is refused.
    m->reset();
    if (!plausibleHost(host)) throw FtpError("the FTP host is not a host name");
    m->curl = curl_easy_init();
    if (!m->curl) throw FtpError("no connection object");
    const bool v6 = host.find(':') != std::string::npos;
    m->base = "ftp://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(m->settings.port) + "/";
    m->folder.clear();
    m->user = user;
    m->password = password;
    m->prepare(m->base);
    // Without a body libcurl only logs in and fetches no listing, which is enough to prove host
    // and password.
    curl_easy_setopt(m->curl, CURLOPT_NOBODY, 1L);
    CURLcode rc = perform(m->curl);
    if (rc != CURLE_OK) {
        m->reset();
        throw failure("FTP connect failed", rc);
    }
    m->connected = true;
}

// The folder is counted from the login folder, or from the root with a leading "/", and not from
// the current one. "/data/in" becomes "%2Fdata/in/", "a//b" becomes "a/b/", and an empty folder
// leads back to the login folder.
void FtpClient::changeDir(const std::string& folder) {
    if (!m->connected) throw FtpError("not connected");
    // Each part of the folder a segment of its own, so no part can name another host or a query.
    std::string segments = !folder.empty() && folder[0] == '/' ? "%2F" : "";  // from the root
    std::size_t pos = 0;
    while (pos <= folder.size()) {
        std::size_t slash = folder.find('/', pos);
        std::string part = folder.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        if (!part.empty()) segments += escaped(m->curl, part) + "/";
        if (slash == std::string::npos) break;
        pos = slash + 1;
    }
    const std::string url = m->base + segments;
    m->prepare(url);
    curl_easy_setopt(m->curl, CURLOPT_NOBODY, 1L);
    CURLcode rc = perform(m->curl);
    if (rc != CURLE_OK) throw failure("FTP change of folder failed", rc);
    // Stored only after the server accepted it, so a refused change leaves the former folder in
    // use.
    m->folder = segments;
}

void FtpClient::put(const std::filesystem::path& localFile, const std::string& remoteName) {
    if (!m->connected) throw FtpError("not connected");
    checkName(remoteName);
    std::FILE* f = std::fopen(localFile.c_str(), "rb");
    if (!f) throw FtpError("the file to store cannot be read");
    std::error_code ec;
    const auto size = std::filesystem::file_size(localFile, ec);
    m->prepare(m->base + m->folder + escaped(m->curl, remoteName));
    curl_easy_setopt(m->curl, CURLOPT_UPLOAD, 1L);
    // With no read callback set, libcurl reads the FILE itself by fread, so f must stay open until
    // perform returns.
    curl_easy_setopt(m->curl, CURLOPT_READDATA, f);
    if (!ec) curl_easy_setopt(m->curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    CURLcode rc = perform(m->curl);
    std::fclose(f);
    if (rc != CURLE_OK) throw failure("FTP store failed", rc);
}

namespace {

// fwrite counts items, so the product is in bytes. A full disk gives a smaller number, at which
// libcurl ends the transfer with a write error.
size_t toFile(char* data, size_t size, size_t n, void* file) {
    return std::fwrite(data, size, n, static_cast<std::FILE*>(file)) * size;
}

}  // namespace

void FtpClient::get(const std::string& name, const std::filesystem::path& localFile) {
    if (!m->connected) throw FtpError("not connected");
    checkName(name);
    // Creates or empties the local file before the server is asked, so after a failed fetch it
    // holds only what had arrived.
    std::FILE* f = std::fopen(localFile.c_str(), "wb");
    if (!f) throw FtpError("the local file cannot be written");
    m->prepare(m->base + m->folder + escaped(m->curl, name));
    curl_easy_setopt(m->curl, CURLOPT_WRITEFUNCTION, toFile);
    curl_easy_setopt(m->curl, CURLOPT_WRITEDATA, f);
    CURLcode rc = perform(m->curl);
    // Buffered data may reach the disk only here, so a failed close counts as a failed write. The
    // file is closed before either throw.
    const bool closed = std::fclose(f) == 0;
    if (rc != CURLE_OK) throw failure("FTP fetch failed", rc);
    if (!closed) throw FtpError("the local file cannot be written");
}

// Answers -1 both for a missing file and for a length the server did not tell.
long long FtpClient::size(const std::string& name) {
    if (!m->connected) throw FtpError("not connected");
    checkName(name);
    m->prepare(m->base + m->folder + escaped(m->curl, name));
    curl_easy_setopt(m->curl, CURLOPT_NOBODY, 1L);
    CURLcode rc = perform(m->curl);
    if (rc == CURLE_REMOTE_FILE_NOT_FOUND) return -1;
    if (rc != CURLE_OK) throw failure("FTP size failed", rc);
    curl_off_t length = -1;
    if (curl_easy_getinfo(m->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) return -1;
    return static_cast<long long>(length);
}

namespace {

// The listing as it comes, bounded: a server that sends without end is cut off.
struct Listing {
    std::string text;
    std::size_t limit = 0;
};

size_t toListing(char* data, size_t size, size_t n, void* target) {
    auto* l = static_cast<Listing*>(target);
    // Returning 0 makes libcurl stop with CURLE_WRITE_ERROR. The block that would pass the limit
    // is left out entirely.
    if (l->text.size() + size * n > l->limit) return 0;
    l->text.append(data, size * n);
    return size * n;
}

}  // namespace

std::vector<std::string> FtpClient::names(std::size_t maxNames) {
    if (!m->connected) throw FtpError("not connected");
    Listing listing;
    // Allows about 300 bytes for each name: maxNames = 100 gives 101 * 300 = 30,300 bytes.
    listing.limit = (maxNames + 1) * 300;
    m->prepare(m->base + m->folder);
    curl_easy_setopt(m->curl, CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(m->curl, CURLOPT_WRITEFUNCTION, toListing);
    curl_easy_setopt(m->curl, CURLOPT_WRITEDATA, &listing);
    CURLcode rc = perform(m->curl);
    // An empty folder is answered by some servers with "no files" (450 or 550).
    if (rc == CURLE_REMOTE_FILE_NOT_FOUND || rc == CURLE_FTP_COULDNT_RETR_FILE) return {};
    // A write error is let through because toListing raises it at the limit; the names collected
    // up to then are still used.
    if (rc != CURLE_OK && rc != CURLE_WRITE_ERROR) throw failure("FTP listing failed", rc);
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < listing.text.size() && out.size() < maxNames) {
        std::size_t end = listing.text.find('\n', start);
        if (end == std::string::npos) end = listing.text.size();
        std::string name = listing.text.substr(start, end - start);
        if (!name.empty() && name.back() == '\r') name.pop_back();
        // Some servers answer NLST with the folder in front of each name.
        if (const auto slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
        // What is kept here also passes checkName, so a listed name can go straight to get, size
        // or remove. A line "in/a.txt" with CR and LF arrives here as "a.txt".
        if (!name.empty() && name != "." && name != ".." && name.find_first_of("\r\\") == std::string::npos)
            out.push_back(std::move(name));
        start = end + 1;
    }
    return out;
}

// The time is in seconds since 1970 (UTC). No value means that the file is missing or that the
// server gave no date.
std::optional<long long> FtpClient::modified(const std::string& name) {
    if (!m->connected) throw FtpError("not connected");
    checkName(name);
    m->prepare(m->base + m->folder + escaped(m->curl, name));
    curl_easy_setopt(m->curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(m->curl, CURLOPT_FILETIME, 1L);
    CURLcode rc = perform(m->curl);
    if (rc == CURLE_REMOTE_FILE_NOT_FOUND) return std::nullopt;
    if (rc != CURLE_OK) throw failure("FTP date failed", rc);
    curl_off_t time = -1;
    if (curl_easy_getinfo(m->curl, CURLINFO_FILETIME_T, &time) != CURLE_OK || time < 0) return std::nullopt;
    return static_cast<long long>(time);
}

namespace {

// Runs commands after the change into the current folder, without a transfer.
void runCommands(CURL* c, const std::string& folderUrl, const std::vector<std::string>& commands) {
    curl_slist* list = nullptr;
    for (const std::string& command : commands) list = curl_slist_append(list, command.c_str());
    curl_easy_setopt(c, CURLOPT_URL, folderUrl.c_str());
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    // The commands run in list order after the folder change, and a refused one ends the request,
    // so RNTO is not sent when RNFR failed.
    curl_easy_setopt(c, CURLOPT_POSTQUOTE, list);
    CURLcode rc = perform(c);
    // libcurl keeps only the pointer to the list, so it is taken out of the handle before the list
    // is freed.
    curl_easy_setopt(c, CURLOPT_POSTQUOTE, nullptr);
    curl_slist_free_all(list);
    if (rc != CURLE_OK) throw failure("FTP command failed", rc);
}

}  // namespace

void FtpClient::rename(const std::string& from, const std::string& to) {
    if (!m->connected) throw FtpError("not connected");
    checkName(from);
    checkName(to);
    m->prepare(m->base + m->folder);
    runCommands(m->curl, m->base + m->folder, {"RNFR " + from, "RNTO " + to});
}

void FtpClient::remove(const std::string& name) {
    if (!m->connected) throw FtpError("not connected");
    checkName(name);
    m->prepare(m->base + m->folder);
    runCommands(m->curl, m->base + m->folder, {"DELE " + name});
}

// Unlike disconnect, which may be called at any time, this insists on a connection.
void FtpClient::quit() {
    if (!m->connected) throw FtpError("not connected");
    m->reset();
}

void FtpClient::disconnect() { m->reset(); }

// Tells whether connect succeeded and no reset followed. A connection lost during a later command
// does not change the answer; the FtpError reports that.
bool FtpClient::connected() const { return m->connected; }

}  // namespace comm
