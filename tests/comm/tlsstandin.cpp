/*
 * Makes certificates with OpenSSL and plays scripted replies to TLS clients over a loopback
 * socket. Certificates leave TestCa as PEM text, which the TlsStandIn constructor parses back into
 * a server context. One background thread accepts connections and serves them one after another,
 * each taking the next reply of the list. The test's thread shares with it the stop flag and the
 * accepted count, both atomic, and the request list, which a mutex guards. The destructor joins
 * the thread before it releases the socket and context that the thread uses.
 */
#include "tests/comm/tlsstandin.h"

#include <arpa/inet.h>
#include <chrono>
#include <fstream>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <csignal>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace commtest {

namespace {

using Clock = std::chrono::steady_clock;

EVP_PKEY* newKey() {
    EVP_PKEY* k = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    if (!k) throw std::runtime_error("key generation failed");
    return k;
}

// The caller keeps ownership of the key. The null cipher writes it unencrypted, so the TlsStandIn
// constructor can read it without a passphrase. BIO_get_mem_data only points into the BIO's own
// buffer, so the text is copied before BIO_free.
std::string pemOfKey(EVP_PKEY* k) {
    BIO* b = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(b, k, nullptr, nullptr, 0, nullptr, nullptr);
    char* p = nullptr;
    long n = BIO_get_mem_data(b, &p);
    std::string s(p, static_cast<std::size_t>(n));
    BIO_free(b);
    return s;
}

std::string pemOfCert(X509* c) {
    BIO* b = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(b, c);
    char* p = nullptr;
    long n = BIO_get_mem_data(b, &p);
    std::string s(p, static_cast<std::size_t>(n));
    BIO_free(b);
    return s;
}

// The context names both certificates because some values are computed from them: "hash" needs the
// subject's public key, "keyid:always" the issuer's subject key identifier. X509_add_ext stores a
// copy, so the extension made here is freed.
void addExt(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!e) throw std::runtime_error("bad certificate extension");
    X509_add_ext(cert, e, -1);
    X509_EXTENSION_free(e);
}

// Returns an unsigned certificate without an issuer; the caller sets the issuer, adds the
// extensions, signs last and frees it. The version is stored zero-based, so 2 means v3, which
// extensions need. Validity starts an hour back, which tolerates a small clock difference, and
// ends a day ahead.
X509* newCert(EVP_PKEY* key, const std::string& cn, long serial) {
    X509* c = X509_new();
    X509_set_version(c, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
    X509_gmtime_adj(X509_getm_notBefore(c), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c), 86400);
    X509_set_pubkey(c, key);
    X509_NAME* name = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
    return c;
}

}  // namespace

struct TestCa::Impl {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    // The CA's own certificate has serial 1, so issued ones count 2, 3 and so on. Mutable because
    // issueServer is const.
    mutable long serial = 2;
};

TestCa::TestCa(const std::string& commonName) : m(new Impl) {
    m->key = newKey();
    m->cert = newCert(m->key, commonName, 1);
    X509_set_issuer_name(m->cert, X509_get_subject_name(m->cert));
    addExt(m->cert, m->cert, NID_basic_constraints, "critical,CA:TRUE");
    addExt(m->cert, m->cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    // issueServer depends on this identifier: the authority key identifier of each server
    // certificate is taken from it.
    addExt(m->cert, m->cert, NID_subject_key_identifier, "hash");
    X509_sign(m->cert, m->key, EVP_sha256());
    m_own = {pemOfKey(m->key), pemOfCert(m->cert)};
}

TestCa::~TestCa() {
    X509_free(m->cert);
    EVP_PKEY_free(m->key);
    delete m;
}

KeyAndCert TestCa::issueServer(const std::string& altNames) const {
    EVP_PKEY* key = newKey();
    X509* c = newCert(key, "relay stand-in", m->serial++);
    X509_set_issuer_name(c, X509_get_subject_name(m->cert));
    addExt(c, m->cert, NID_basic_constraints, "critical,CA:FALSE");
    addExt(c, m->cert, NID_key_usage, "critical,digitalSignature");
    addExt(c, m->cert, NID_ext_key_usage, "serverAuth");
    addExt(c, m->cert, NID_subject_key_identifier, "hash");
    addExt(c, m->cert, NID_authority_key_identifier, "keyid:always");
    addExt(c, m->cert, NID_subject_alt_name, altNames.c_str());
    // Signed after the last extension, because the signature covers them all.
    X509_sign(c, m->key, EVP_sha256());
    KeyAndCert out{pemOfKey(key), pemOfCert(c)};
    X509_free(c);
    EVP_PKEY_free(key);
    return out;
}

struct TlsStandIn::Ctx {
    SSL_CTX* ctx = nullptr;
};

TlsStandIn::TlsStandIn(const KeyAndCert& server, std::vector<StandInReply> replies, int maxVersion, int lifetimeMs)
    : m_ctx(new Ctx), m_lifetimeMs(lifetimeMs), m_replies(std::move(replies)) {
    // A client that drops the handshake must not end the test process on the stand-in's write.
    std::signal(SIGPIPE, SIG_IGN);
    m_ctx->ctx = SSL_CTX_new(TLS_server_method());
    if (maxVersion) {
        // An old protocol needs the lowest security level to be offered at all.
        SSL_CTX_set_security_level(m_ctx->ctx, 0);
        SSL_CTX_set_min_proto_version(m_ctx->ctx, TLS1_VERSION);
        SSL_CTX_set_max_proto_version(m_ctx->ctx, maxVersion);
    }
    BIO* kb = BIO_new_mem_buf(server.keyPem.data(), static_cast<int>(server.keyPem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
    BIO_free(kb);
    BIO* cb = BIO_new_mem_buf(server.certPem.data(), static_cast<int>(server.certPem.size()));
    X509* cert = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
    BIO_free(cb);
    SSL_CTX_use_certificate(m_ctx->ctx, cert);
    SSL_CTX_use_PrivateKey(m_ctx->ctx, key);
    // The context holds its own references to both, so the local ones are dropped.
    X509_free(cert);
    EVP_PKEY_free(key);

    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listen, 8) != 0)
        throw std::runtime_error("stand-in cannot listen");
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    // Started last, because run uses the context and the listening socket at once.
    m_thread = std::thread([this] { run(); });
}

TlsStandIn::~TlsStandIn() {
    // The accept loop and both waits in serve watch this flag, so the join need not sit out the
    // lifetime. A blocked TLS read or write may still delay it until the socket timeout.
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    ::close(m_listen);
    SSL_CTX_free(m_ctx->ctx);
    delete m_ctx;
}

void TlsStandIn::finish() {
    if (m_thread.joinable()) m_thread.join();
}

std::vector<std::string> TlsStandIn::requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void TlsStandIn::run() {
    const auto end = Clock::now() + std::chrono::milliseconds(m_lifetimeMs);
    std::size_t next = 0;
    // The lifetime is checked only between connections, so a hold or stall in serve can run past
    // it.
    while (!m_stop && next < m_replies.size() && Clock::now() < end) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++m_accepted;
        // The reply is used up even when the handshake fails: with two replies, a refused first
        // connection leaves the next client the second one.
        serve(fd, m_replies[next++]);
        ::close(fd);
    }
}

void TlsStandIn::serve(int fd, const StandInReply& reply) {
    timeval tv{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    SSL* ssl = SSL_new(m_ctx->ctx);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
        ERR_clear_error();
        SSL_free(ssl);
        return;
    }
    std::string request;
    char buf[4096];
    // Ends at a line end followed by two empty lines. A request without them is still recorded
    // once the client closes or the read times out.
    while (request.find("\r\n\r\n\r\n") == std::string::npos && request.size() < 65536) {
        int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
    }
    if (request.empty()) {
        // A client that refused the handshake after all (TLS 1.3 ends it on the server first).
        SSL_free(ssl);
        ERR_clear_error();
        return;
    }
    {
        // Recorded before the hold, so a test can see the request while its reply is still
        // waiting.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(request);
    }
    // A server that takes its time: the reply waits (a client that gives up ends the wait).
    for (const auto held = Clock::now() + std::chrono::milliseconds(reply.holdMs);
         !m_stop && Clock::now() < held && !(reply.release && reply.release->load());) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
            char c;
            if (SSL_read(ssl, &c, 1) <= 0) break;
        }
    }
    if (!reply.bytes.empty()) SSL_write(ssl, reply.bytes.data(), static_cast<int>(reply.bytes.size()));
    const auto until = Clock::now() + std::chrono::milliseconds(reply.stallMs);
    // A stall ends early when the client gives up and closes.
    while (!m_stop && Clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
            char c;
            if (SSL_read(ssl, &c, 1) <= 0) break;
        }
    }
    if (!reply.cut) SSL_shutdown(ssl);
    SSL_free(ssl);
    ERR_clear_error();
}

void writeText(const std::filesystem::path& p, const std::string& text) {
    std::ofstream f(p, std::ios::binary);
    f << text;
}

}  // namespace commtest
