/*
 * Carries out single exchanges with the relay web host and turns their outcome into a result, a
 * remembered failure and a framed message. A request becomes bytes first, then the connection, the
 * sending and the reading of the reply run inside longstep::run, and the status is judged after
 * that, with "000" as the success code. Failure texts come from relayFailureMessage and are shown
 * through fail. GetServerInfo fills m_info, whose cloud time NotifyCloudReceived later overwrites,
 * so both work on the same server information.
 */
#include "comm/relayrequests.h"

#include "comm/relayconnection.h"
#include "core/datetext.h"
#include "core/longstep.h"
#include "core/messages.h"

namespace comm {

namespace {

const char* const kNoConnection = "サーバーに接続出来ません。";
const char* const kIdRefused = "サーバーに接続出来ません、通信IDを確認して下さい。";

// True for the steps whose reply carries a time after the status (layout B). A wrong answer here
// would make request read the reply with the wrong reader.
bool timeLayout(RelayStep step) {
    return step != RelayStep::ServerInfo && step != RelayStep::CloudArea && step != RelayStep::Delete;
}

}  // namespace

// Picks the step's three texts first and then the one that fits the failure. SendStart with
// ServerError and status "920", for example, gives "送信開始処理サーバーエラー(920)" inside the frame.
std::string relayFailureMessage(RelayStep step, RelayFailure failure, const std::string& status) {
    struct Texts {
        const char* connection;
        const char* serverError;  // followed by "(" + status + ")"
        const char* exchange;
    };
    // Starts with null pointers, so every RelayStep needs a case below: framed cannot build a
    // string from a null text.
    Texts t{};
    switch (step) {
    case RelayStep::ServerInfo:
    case RelayStep::CloudArea:
    case RelayStep::Delete: t = {kNoConnection, "サーバーエラー", kNoConnection}; break;
    case RelayStep::SendStart: t = {"サーバーに接続出来ません。(送信開始処理)", "送信開始処理サーバーエラー", "送信開始処理エラー"}; break;
    case RelayStep::ReceiveStart: t = {"サーバーに接続出来ません。(受信開始処理)", "受信開始処理サーバーエラー", "受信開始処理エラー"}; break;
    case RelayStep::SentNotice: t = {"サーバーに接続出来ません。(完了処理)", "サーバーエラー", "送信エラー"}; break;
    case RelayStep::ReceiveCompletion: t = {"サーバーに接続出来ません。(完了処理)", "完了処理サーバーエラー", "受信完了処理エラー"}; break;
    }
    switch (failure) {
    case RelayFailure::None: return {};
    case RelayFailure::IdRefused:
        // Only the information and area requests know the refused ID; elsewhere it is a code.
        if (step == RelayStep::ServerInfo || step == RelayStep::CloudArea) return RelayRequests::framed(kIdRefused);
        // Here the refused ID reads like other server codes, with the status in brackets.
        return RelayRequests::framed(std::string(t.serverError) + "(" + status + ")");
    case RelayFailure::ServerError: return RelayRequests::framed(std::string(t.serverError) + "(" + status + ")");
    case RelayFailure::Exchange: return RelayRequests::framed(t.exchange);
    case RelayFailure::Connection:
    case RelayFailure::FtpHostRefused: return RelayRequests::framed(t.connection);
    }
    return {};
}

RelayRequests::RelayRequests(RelaySettings settings) : m_settings(std::move(settings)) {}

std::string RelayRequests::framed(const std::string& text) { return "　\r\n" + text + "\r\n "; }

// The failure is stored before anything is shown, and the progress dialog goes before the message
// appears. closeProgress may be unset, for flows without such a dialog.
void RelayRequests::fail(RelayFailure failure, const std::string& message) {
    m_lastFailure = failure;
    if (closeProgress) closeProgress();
    ui::showError(message);
}

// The connection, the request and the reply wait off the user-interface thread.
ReplyHead RelayRequests::exchangeStatus(const RelayRequest& request) {
    // Built before the connection is opened, so a value that cannot be put into the request throws
    // without contacting the host.
    const std::string bytes = request.bytes(m_settings.host);
    ReplyHead head;
    longstep::run([&] {
        RelayConnection connection(m_settings);
        connection.send(bytes);
        head = readStatusReply(connection);
    });
    return head;
}

// Same course as exchangeStatus, but the reply is read in the layout with a time, which comes back
// in the head's timeValue.
ReplyHead RelayRequests::exchangeTime(const RelayRequest& request) {
    const std::string bytes = request.bytes(m_settings.host);
    ReplyHead head;
    longstep::run([&] {
        RelayConnection connection(m_settings);
        connection.send(bytes);
        head = readTimeReply(connection);
    });
    return head;
}

// Wraps an exchange for callers that want no exceptions: each failure is stored, shown and
// returned as an empty result. The stored failure is reset first, so lastFailure speaks of this
// request alone.
std::optional<ReplyHead> RelayRequests::request(RelayStep step, const RelayRequest& r) {
    m_lastFailure = RelayFailure::None;
    ReplyHead head;
    try {
        head = timeLayout(step) ? exchangeTime(r) : exchangeStatus(r);
    } catch (const RelayConnectError&) {
        fail(RelayFailure::Connection, relayFailureMessage(step, RelayFailure::Connection));
        return std::nullopt;
    } catch (const std::exception&) {
        fail(RelayFailure::Exchange, relayFailureMessage(step, RelayFailure::Exchange));
        return std::nullopt;
    }
    if (head.status == "000") return head;
    // "920" is kept apart as a refused ID so that lastFailure can tell it from other codes, even
    // for steps whose message does not differ.
    const RelayFailure f = head.status == "920" ? RelayFailure::IdRefused : RelayFailure::ServerError;
    fail(f, relayFailureMessage(step, f, head.status));
    return std::nullopt;
}

// Does its own exchange instead of calling request, because the slot table follows the head on the
// same connection and has to be read before that connection closes.
bool RelayRequests::GetServerInfo(const ServerInfoQuery& q) {
    m_lastFailure = RelayFailure::None;
    RelayRequest request = serverInfoRequest(m_settings.installationId, q.communicationId, q.processingType,
                                             q.oemType, q.appType, q.autoRun);
    // Read into a copy: a reply that fails half-way leaves the information of the last one.
    TRelayServerInfo fresh = m_info;
    try {
        const std::string bytes = request.bytes(m_settings.host);
        ReplyHead head;
        // Off the user-interface thread: the exchange and the reading of the slot table; the
        // messages after it.
        longstep::run([&] {
            RelayConnection connection(m_settings);
            connection.send(bytes);
            head = readStatusReply(connection);
            // The table is read only after "000". With another status fresh stays an unchanged
            // copy and the refusal is reported below.
            if (head.status == "000") readServerInfo(connection, request.code, q.useEra, fresh);
        });
        if (head.status != "000") {
            const RelayFailure f = head.status == "920" ? RelayFailure::IdRefused : RelayFailure::ServerError;
            fail(f, relayFailureMessage(RelayStep::ServerInfo, f, head.status));
            return false;
        }
    } catch (const std::exception&) {
        // Every failure of the exchange (a short reply, a time-out, an untrusted peer) reads as
        // no connection, as the user can do nothing else about it.
        fail(RelayFailure::Connection, relayFailureMessage(RelayStep::ServerInfo, RelayFailure::Connection));
        return false;
    }
    // Checked before m_info takes the reply over, so a refused host never gets into the
    // information the transfers use.
    if (!m_settings.ftpHostAllowed(fresh.FtpHost)) {
        // The transfers log in there with the communication ID: only a configured host is used.
        m_info.FtpHost.clear();
        m_info.FtpPassword.clear();
        fail(RelayFailure::FtpHostRefused, relayFailureMessage(RelayStep::ServerInfo, RelayFailure::FtpHostRefused));
        return false;
    }
    // Reached only when the status, the table and the FTP host have all passed.
    m_info = std::move(fresh);
    return true;
}

bool RelayRequests::RequestCloudArea(const std::string& communicationId, int area, int share) {
    // Caught here, not by the caller: a failed area request is a message and false.
    return request(RelayStep::CloudArea, cloudAreaRequest(m_settings.installationId, communicationId, area, share))
        .has_value();
}

bool RelayRequests::NotifyCloudReceived(const std::string& communicationId, int cloudLine,
                                        const std::function<bool(Date)>& writeCloudTime) {
    m_lastFailure = RelayFailure::None;
    ReplyHead head;
    try {
        head = exchangeTime(slotRequest("1833", m_settings.installationId, communicationId, cloudLine));
    } catch (const RelayConnectError&) {
        fail(RelayFailure::Connection, relayFailureMessage(RelayStep::ReceiveCompletion, RelayFailure::Connection));
        return false;
    } catch (const std::exception&) {
        fail(RelayFailure::Exchange, relayFailureMessage(RelayStep::ReceiveCompletion, RelayFailure::Exchange));
        return false;
    }
    // Taken over before the status is checked, so m_info holds the reply's time even when the host
    // then refuses the completion.
    m_info.CloudTimeText = relayTimeTextFull(head.timeValue);
    m_info.CloudTime = StrToDateFixed(m_info.CloudTimeText);
    if (head.status != "000") {
        fail(RelayFailure::ServerError, relayFailureMessage(RelayStep::ReceiveCompletion, RelayFailure::ServerError, head.status));
        return false;
    }
    bool written = false;
    try {
        // A missing callback, a false result and an exception all count as not written.
        written = writeCloudTime && writeCloudTime(m_info.CloudTime);
    } catch (const std::exception&) {
        written = false;
    }
    // Still true afterwards: the host has already accepted the completion, and only the local date
    // is behind.
    if (!written) ui::showError("ローカルデータの最終更新日付更新エラー");
    return true;
}

}  // namespace comm
