#include "comm/relayrequests.h"

#include "comm/relayconnection.h"
#include "core/datetext.h"
#include "core/messages.h"

namespace comm {

namespace {

const char* const kNoConnection = "サーバーに接続出来ません。";
const char* const kIdRefused = "サーバーに接続出来ません、通信IDを確認して下さい。";

}  // namespace

RelayRequests::RelayRequests(RelaySettings settings) : m_settings(std::move(settings)) {}

std::string RelayRequests::framed(const std::string& text) { return "　\r\n" + text + "\r\n "; }

void RelayRequests::fail(RelayFailure failure, const std::string& message) {
    m_lastFailure = failure;
    if (closeProgress) closeProgress();
    ui::showError(message);
}

ReplyHead RelayRequests::exchangeStatus(const RelayRequest& request) {
    const std::string bytes = request.bytes(m_settings.host);
    RelayConnection connection(m_settings);
    connection.send(bytes);
    return readStatusReply(connection);
}

ReplyHead RelayRequests::exchangeTime(const RelayRequest& request) {
    const std::string bytes = request.bytes(m_settings.host);
    RelayConnection connection(m_settings);
    connection.send(bytes);
    return readTimeReply(connection);
}

bool RelayRequests::GetServerInfo(const ServerInfoQuery& q) {
    m_lastFailure = RelayFailure::None;
    RelayRequest request = serverInfoRequest(m_settings.installationId, q.communicationId, q.processingType,
                                             q.oemType, q.appType, q.autoRun);
    try {
        const std::string bytes = request.bytes(m_settings.host);
        RelayConnection connection(m_settings);
        connection.send(bytes);
        ReplyHead head = readStatusReply(connection);
        if (head.status == "920") {
            fail(RelayFailure::IdRefused, framed(kIdRefused));
            return false;
        }
        if (head.status != "000") {
            fail(RelayFailure::ServerError, framed("サーバーエラー(" + head.status + ")"));
            return false;
        }
        readServerInfo(connection, request.code, q.useEra, m_info);
    } catch (const std::exception&) {
        // Every failure of the exchange (a short reply, a time-out, an untrusted peer) reads as
        // no connection, as the user can do nothing else about it.
        fail(RelayFailure::Connection, framed(kNoConnection));
        return false;
    }
    if (!m_settings.ftpHostAllowed(m_info.FtpHost)) {
        // The transfers log in there with the communication ID: only a configured host is used.
        m_info.FtpHost.clear();
        m_info.FtpPassword.clear();
        fail(RelayFailure::FtpHostRefused, framed(kNoConnection));
        return false;
    }
    return true;
}

bool RelayRequests::RequestCloudArea(const std::string& communicationId, int area, int share) {
    m_lastFailure = RelayFailure::None;
    ReplyHead head;
    try {
        head = exchangeStatus(cloudAreaRequest(m_settings.installationId, communicationId, area, share));
    } catch (const std::exception&) {
        fail(RelayFailure::Connection, framed(kNoConnection));
        return false;
    }
    if (head.status == "000") return true;
    if (head.status == "920")
        fail(RelayFailure::IdRefused, framed(kIdRefused));
    else
        fail(RelayFailure::ServerError, framed("サーバーエラー(" + head.status + ")"));
    return false;
}

bool RelayRequests::NotifyCloudReceived(const std::string& communicationId, int cloudLine,
                                        const std::function<bool(Date)>& writeCloudTime) {
    m_lastFailure = RelayFailure::None;
    ReplyHead head;
    try {
        head = exchangeTime(slotRequest("1833", m_settings.installationId, communicationId, cloudLine));
    } catch (const RelayConnectError&) {
        fail(RelayFailure::Connection, framed("サーバーに接続出来ません。(完了処理)"));
        return false;
    } catch (const std::exception&) {
        fail(RelayFailure::Exchange, framed("受信完了処理エラー"));
        return false;
    }
    m_info.CloudTimeText = relayTimeTextFull(head.timeValue);
    m_info.CloudTime = StrToDateFixed(m_info.CloudTimeText);
    if (head.status != "000") {
        fail(RelayFailure::ServerError, framed("完了処理サーバーエラー(" + head.status + ")"));
        return false;
    }
    bool written = false;
    try {
        written = writeCloudTime && writeCloudTime(m_info.CloudTime);
    } catch (const std::exception&) {
        written = false;
    }
    if (!written) ui::showError("ローカルデータの最終更新日付更新エラー");
    return true;
}

}  // namespace comm
