#pragma once
// Fixture of the transfer tests: the demo installation of the communication-run tests, a stand-in
// of the relay web host (TLS on 127.0.0.1 with a test CA) and of the FTP host (pyftpdlib), and
// the installation's relay settings pointing at them.
// Before any Qt header: the reply helpers name a parameter "slots".
#include "tests/comm/relayfixture.h"

#include "core/accrecord.h"
#include "platform/inifile.h"
#include "tests/comm/ftpstandin.h"
#include "tests/comm/tlsstandin.h"
#include "tests/comm/tusinfixture.h"

#include <string>
#include <vector>

namespace transfertest {

using namespace commtest;

inline const std::string kHolder = "ZF0000000001";
inline const std::string kPassword = "commpw";

inline std::string timeReply(const std::string& time, const std::string& status = "000") {
    return joinLines({"HTTP/1.1 200 OK", "Server: stand-in", "Content-Type: text/plain", "", keyed("UPTIME", 7, time),
                      keyed("RESULTCODE", 10, status)});
}

// A server-information reply whose slot (1-10) holds the data set; the others are free.
inline std::string infoReply(int slot, const SlotLines& data, bool cloud) {
    std::vector<SlotLines> table(10);
    if (slot >= 1) table[slot - 1] = data;
    std::vector<std::string> lines = statusHead("000");
    for (const std::string& l : serverInfoBody("127.0.0.1", table, cloud)) lines.push_back(l);
    return joinLines(lines);
}

inline std::string codeOf(const std::string& request) {
    const auto at = request.find("Scode=");
    return at == std::string::npos ? std::string() : request.substr(at + 6, 4);
}

class TusinTransfer : public tusintest::TusinTest {
protected:
    void SetUp() override {
        TusinTest::SetUp();
        if (!FtpStandIn::available()) GTEST_SKIP() << "pyftpdlib is not installed";
        writeText(tmp.path() / "ca.pem", ca.certPem());
        ui.answer = [](const ui::MessageRequest& r) {
            return r.buttons == ui::MsgButtons::YesNo ? ui::mrYes : r.defaultResult != ui::mrNone ? r.defaultResult : ui::mrOk;
        };
    }

    // The relay section of the installation's settings, pointing at the two stand-ins.
    void configure(int relayPort, int ftpPort) {
        platform::IniFile ini(SystemDef.SettingsFile);
        ini.writeString("Relay", "Host", "127.0.0.1");
        ini.writeInteger("Relay", "Port", relayPort);
        ini.writeString("Relay", "InstallationId", "INST-0042");
        ini.writeString("Relay", "CaFile", (tmp.path() / "ca.pem").string());
        ini.writeString("Relay", "FtpHosts", "127.0.0.1");
        ini.writeInteger("Relay", "FtpPort", ftpPort);
        ini.writeInteger("Relay", "ConnectTimeout", 3000);
        ini.writeInteger("Relay", "ReplyTimeout", 5000);
        ini.writeInteger("Relay", "StepPause", 0);
    }

    // The company's communication settings and cloud-share line, in its database.
    void setCommunication(int rec, int cloudLine, const std::string& cloudTime) {
        auto a = attachCompany(rec);
        dstest::exec(a, "UPDATE ACCDEF1 SET WEB_HOLDER='" + kHolder + "', PASWORD='" + kPassword +
                            "', CLOUD_LINE=" + std::to_string(cloudLine) +
                            ", CLOUD_TIME=" + (cloudTime.empty() ? "NULL" : "'" + cloudTime + "'") + " WHERE REC=1");
    }

    std::string companyValue(int rec, const std::string& sql) {
        auto a = attachCompany(rec);
        return dstest::scalar(a, sql);
    }

    static std::vector<std::string> codes(const TlsStandIn& relay) {
        std::vector<std::string> out;
        for (const std::string& r : relay.requests()) out.push_back(codeOf(r));
        return out;
    }

    TestCa ca;
    KeyAndCert serverCert = ca.issueServer("IP:127.0.0.1,DNS:localhost");
};

}  // namespace transfertest
