#pragma once
// One TLS connection to the relay web host for one request: TLS 1.2 or later, the peer's
// certificate checked against the system's trust store (or the configured CA file) and against
// the host name. Sends the request's bytes as they are and hands the reply back line by line.
// Nothing of the exchange is logged: the request line carries the communication password. The
// connection waits where it is used: its users run it off the user-interface thread
// (core/longstep.h). A request of the program to end breaks a connection or a wait off as a
// RelayConnectError.
#include "comm/relayreply.h"
#include "comm/relaysettings.h"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace comm {

// No connection (refused, unreachable, certificate or host name not trusted, time-out) or the
// reply did not come within the reply time-out: reported as a connection failure.
class RelayConnectError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RelayConnection : public ReplyLines {
public:
    // Connects; throws RelayConnectError.
    explicit RelayConnection(const RelaySettings& settings);
    ~RelayConnection() override;
    RelayConnection(const RelayConnection&) = delete;
    RelayConnection& operator=(const RelayConnection&) = delete;

    // Throws RelayConnectError when the bytes cannot be sent in time.
    void send(std::string_view bytes);
    // The next reply line; nullopt when the server closed the connection. Throws
    // RelayConnectError when the reply time-out passes first and ReplyError for a reply larger
    // than any relay reply.
    std::optional<std::string> nextLine() override;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace comm
