#pragma once
// Stand-ins of the relay web host for the communication tests: a throw-away certificate
// authority and a TLS server on 127.0.0.1 that records each request and answers from a script.
// The server takes a bounded number of connections and stops by itself after a few seconds.
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace commtest {

struct KeyAndCert {
    std::string keyPem;
    std::string certPem;
};

// A CA made for one test; issues server certificates for the names given (IP or DNS).
class TestCa {
public:
    explicit TestCa(const std::string& commonName = "Rendo Test CA");
    ~TestCa();
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

    const std::string& certPem() const { return m_own.certPem; }
    // subjectAltName entries such as "IP:127.0.0.1,DNS:localhost".
    KeyAndCert issueServer(const std::string& altNames) const;

private:
    struct Impl;
    Impl* m;
    KeyAndCert m_own;
};

struct StandInReply {
    std::string bytes;  // sent after the request was read (and the hold)
    int stallMs = 0;    // then kept open this long before closing
    bool cut = false;   // closed without the TLS end (close_notify), as a connection cut off
    int holdMs = 0;     // the request is held this long before the reply is sent
    const std::atomic<bool>* release = nullptr;  // or until this turns true
};

class TlsStandIn {
public:
    // maxVersion: 0 any, else the highest TLS version offered (TLS1_1_VERSION ...).
    TlsStandIn(const KeyAndCert& server, std::vector<StandInReply> replies, int maxVersion = 0, int lifetimeMs = 15000);
    ~TlsStandIn();
    TlsStandIn(const TlsStandIn&) = delete;
    TlsStandIn& operator=(const TlsStandIn&) = delete;

    int port() const { return m_port; }
    // Waits until the scripted replies were used up or the lifetime ended.
    void finish();
    // The requests received, in order (connections that sent nothing are not counted).
    std::vector<std::string> requests() const;
    // Connections accepted at the TCP level.
    int accepted() const { return m_accepted.load(); }

private:
    void run();
    void serve(int fd, const StandInReply& reply);

    struct Ctx;
    Ctx* m_ctx;
    int m_listen = -1;
    int m_port = 0;
    int m_lifetimeMs;
    std::vector<StandInReply> m_replies;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

// A file with the text, for CA files in settings.
void writeText(const std::filesystem::path& p, const std::string& text);

}  // namespace commtest
