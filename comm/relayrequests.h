#pragma once
// The communication screen's requests to the relay web host: the server information of the
// relay server or cloud share, the area request and the cloud-receive completion, with their
// messages; and the plain exchange of one request for the transfer flows. Each request opens its
// own connection and closes it on every path.
#include "comm/relayreply.h"
#include "comm/relayrequest.h"
#include "comm/relaysettings.h"

#include <functional>
#include <optional>
#include <string>

namespace comm {

// What went wrong with the last request of an operation (the screen disables F12 and F5 after a
// failed connection of the server-information request).
enum class RelayFailure { None, Connection, IdRefused, ServerError, Exchange, FtpHostRefused };

// The step a request serves, which chooses its reply layout and its failure messages.
enum class RelayStep {
    ServerInfo,         // 1720, 1723, 1724 (layout A)
    CloudArea,          // 1730 (A)
    Delete,             // 1750, 1753 (A)
    SendStart,          // 1833 before a cloud-share send (B)
    ReceiveStart,       // 1833 before a cloud-share receive (B)
    SentNotice,         // 1810, 1820, 1823 (B)
    ReceiveCompletion,  // 1830, and 1833 after a cloud-share receive (B)
};

// The framed message of a failed step; status is the reply's code for ServerError.
std::string relayFailureMessage(RelayStep step, RelayFailure failure, const std::string& status = {});

// What the server-information request is asked for.
struct ServerInfoQuery {
    int processingType = 1;
    int oemType = 0;
    int appType = 0;
    bool autoRun = false;
    std::string communicationId;  // relay and cloud: WEB_HOLDER; cash book: TUSIN_ID's HOLDER
    bool useEra = false;          // the operator's era-calendar display switch
};

class RelayRequests {
public:
    explicit RelayRequests(RelaySettings settings);

    const RelaySettings& settings() const { return m_settings; }
    TRelayServerInfo& serverInfo() { return m_info; }
    const TRelayServerInfo& serverInfo() const { return m_info; }
    RelayFailure lastFailure() const { return m_lastFailure; }

    // Called before a failure message, where the running flow shows a progress dialog.
    std::function<void()> closeProgress;

    // TfmDataTusin.GetServerInfo: true when the host answered "000", the slot table was read and
    // the FTP host it names is an allowed one; otherwise the message has been shown.
    bool GetServerInfo(const ServerInfoQuery& query);

    // TfmDataTusin.RequestCloudArea: true on "000". Every failure is shown here and gives false.
    bool RequestCloudArea(const std::string& communicationId, int area, int share);

    // TfmDataTusin.NotifyCloudReceived: 1833 for the data set's area; true on "000", also when
    // writeCloudTime (TfmDataTusin.WriteCloudTime) then fails.
    bool NotifyCloudReceived(const std::string& communicationId, int cloudLine,
                             const std::function<bool(Date)>& writeCloudTime);

    // One request of a transfer flow: the reply's head when the host answered "000"; otherwise the
    // step's message has been shown (after closeProgress) and the result is empty.
    std::optional<ReplyHead> request(RelayStep step, const RelayRequest& request);

    // One exchange of layout A or B, without messages: throws RequestValueError,
    // RelayConnectError or ReplyError.
    ReplyHead exchangeStatus(const RelayRequest& request);
    ReplyHead exchangeTime(const RelayRequest& request);

    // "　\r\n" + text + "\r\n ": the frame of the communication screen's messages.
    static std::string framed(const std::string& text);

private:
    void fail(RelayFailure failure, const std::string& message);

    RelaySettings m_settings;
    TRelayServerInfo m_info;
    RelayFailure m_lastFailure = RelayFailure::None;
};

}  // namespace comm
