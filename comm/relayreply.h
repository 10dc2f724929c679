#pragma once
// Reading the relay web host's replies: plain text lines, counted from the first non-empty one
// (the HTTP status line and headers count too). Every value sits after a key of fixed width; a
// line shorter than its layout gives a short or empty value.
#include "platform/date.h"

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace comm {

// The reply ended before the lines its layout needs.
class ReplyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A source of reply lines (LF ends a line, a CR before it is dropped); nullopt at the end.
class ReplyLines {
public:
    virtual ~ReplyLines() = default;
    virtual std::optional<std::string> nextLine() = 0;
};

// Characters from (1-based) to from + count - 1 of a line, as far as the line reaches.
std::string midText(std::string_view line, std::size_t from, std::size_t count);
// Characters from (1-based) to the end; empty when the line is shorter.
std::string restText(std::string_view line, std::size_t from);

// The reply's lines 1 to 5 (layout A) or 1 to 6 (layout B). Throws ReplyError when it ends early.
struct ReplyHead {
    std::array<std::string, 6> lines;  // lines[0] is line 1
    std::string status;                // layout A: characters 11-13 of line 5; B: of line 6
    std::string timeValue;             // layout B only: characters 8 on of line 5
    std::string httpStatus;            // the HTTP status code of line 1 ("200")
};
// Line 1 must be an HTTP status line (ReplyError otherwise); when its code is not 200 nothing
// more is read and status is that code.
ReplyHead readStatusReply(ReplyLines& in);  // layout A
ReplyHead readTimeReply(ReplyLines& in);    // layout B

// One relay slot or cloud-share area of a server-information reply.
struct TRelaySlotInfo {
    std::string DataName;
    std::string Nendo;
    std::string KishuText, KishuDisp;
    std::string KimatuText, KimatuDisp;
    std::string SendTime, SendDisp;
    std::string RecvTime, RecvDisp;
    std::string SlotPassword;
    std::string DataVersion;
    std::string UseStatus;       // cloud share: "1" shared, "2" in use
    std::string LastUpdateFull;  // cloud share: "yyyy/mm/dd hh:nn:ss"
    bool isFree() const;
};

// What the communication screen keeps of the last server-information and time replies.
struct TRelayServerInfo {
    std::string FtpHost;
    std::string FtpPassword;
    std::array<TRelaySlotInfo, 10> Slots;  // slot n is Slots[n - 1]
    std::string CloudTimeText;
    Date CloudTime;
};

// Reads lines 6 on of a server-information reply of code 1720, 1723 or 1724 whose status was
// "000" into info: FTP host and password, then ten blocks of nine (1720) or ten lines. A slot
// whose data name is blank gets only its data name; a relay slot's receive time is replaced only
// when it is later than its send time. useEra: the operator's era-calendar display switch.
// Reads on to the end of the reply, so a reply cut after its last block fails too.
void readServerInfo(ReplyLines& in, const std::string& code, bool useEra, TRelayServerInfo& info);

// Time texts of the replies.
// "yyyy/mm/dd hh:nn" from a value with one separator between its parts.
std::string relayTimeText(std::string_view value);
// "yyyy/mm/dd hh:nn:ss" from a value with separators (1833 and the cloud's last update).
std::string relayTimeTextFull(std::string_view value);
// "yyyy/mm/dd hh:nn:ss" from a compact value "yyyymmddhhnnss" (1823).
std::string compactTimeTextFull(std::string_view value);
// "yyyy/mm/dd hh:nn" from a compact value "yyyymmddhhnn" (1820, 1830).
std::string compactTimeText(std::string_view value);
// The display form of a stored time text: itself, or with the era calendar "yy/mm/dd" behind
// the era sign, followed for send and receive times by a blank and "hh:nn".
std::string relayDisplayText(std::string_view stored, bool useEra, bool withTime);

}  // namespace comm
