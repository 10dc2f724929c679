#pragma once
// Replies of the relay web host as the tests script them: each value behind a key of the width
// the client counts with.
#include "comm/relayreply.h"
#include "core/pzconv.h"
#include "platform/text.h"

#include <deque>
#include <string>
#include <vector>

namespace commtest {

// A key of exactly width characters (the key names are the server's; only widths matter).
inline std::string keyed(const std::string& key, std::size_t width, const std::string& value) {
    std::string k = key;
    k.resize(width, '.');
    return k + value;
}

struct SlotLines {
    std::string name;  // UTF-8; empty: a free slot
    std::string nendo = "12";
    std::string kishu = "2024-04-01 00:00:00";
    std::string kimatu = "2025-03-31 00:00:00";
    std::string send = "2025-05-10 09:30:15";
    std::string password = "slotpw";
    std::string version = "0301";
    std::string recv = "2025-05-11 10:45:00";
    std::string use = "1";
};

// Lines 6 on of a server-information reply; nine lines a slot, ten with cloud.
inline std::vector<std::string> serverInfoBody(const std::string& ftpHost, const std::vector<SlotLines>& slots, bool cloud) {
    std::vector<std::string> l{keyed("FTPHOST", 7, ftpHost), keyed("FTPPASS", 7, "ftp-secret"), "SLOTS"};
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const SlotLines& s = slots[i];
        l.push_back(keyed("SLOT", 13, std::to_string(i + 1)));
        l.push_back(keyed("DATANAME", 10, s.name.empty() ? "" : TxPzConv::EncodeBase64(text::toCp932(s.name))));
        l.push_back(keyed("NENDO", 10, s.nendo));
        l.push_back(keyed("KISHU", 11, s.kishu));
        l.push_back(keyed("KIMATU", 11, s.kimatu));
        l.push_back(keyed("SENDTIME", 10, s.send));
        l.push_back(keyed("PASSWORD", 10, s.password));
        l.push_back(keyed("DATAVERSION", 12, s.version));
        l.push_back(keyed("RECVTIME", 10, s.recv));
        if (cloud) l.push_back(keyed("USESTATUS", 13, s.use));
    }
    return l;
}

// The HTTP head as the relay host sends it, with leading empty lines, then the status line.
inline std::vector<std::string> statusHead(const std::string& status) {
    return {"", "", "HTTP/1.1 200 OK", "Server: stand-in", "Content-Type: text/plain", "", keyed("RESULTCODE", 10, status)};
}

inline std::string joinLines(const std::vector<std::string>& lines, const char* eol = "\r\n") {
    std::string out;
    for (const std::string& l : lines) out += l + eol;
    return out;
}

class ScriptLines : public comm::ReplyLines {
public:
    explicit ScriptLines(std::vector<std::string> lines) : m_lines(lines.begin(), lines.end()) {}
    std::optional<std::string> nextLine() override {
        if (m_lines.empty()) return std::nullopt;
        std::string l = m_lines.front();
        m_lines.pop_front();
        return l;
    }
    std::size_t left() const { return m_lines.size(); }

private:
    std::deque<std::string> m_lines;
};

}  // namespace commtest
