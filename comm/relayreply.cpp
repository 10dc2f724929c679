#include "comm/relayreply.h"

#include "core/datetext.h"
#include "core/pzconv.h"
#include "platform/text.h"

namespace comm {

namespace {

std::string nextOrFail(ReplyLines& in) {
    std::optional<std::string> line = in.nextLine();
    if (!line) throw ReplyError("the reply ended early");
    return std::move(*line);
}

// The code of an HTTP status line ("HTTP/1.1 200 OK" gives "200"); empty when the line is not one.
std::string httpStatusCode(std::string_view line) {
    if (line.substr(0, 5) != "HTTP/") return {};
    const std::size_t blank = line.find(' ');
    // The three digits must fit behind the blank: "HTTP/1.1 200" has its blank at index 8 and
    // needs at least 12 characters.
    if (blank == std::string_view::npos || line.size() < blank + 4) return {};
    const std::string_view code = line.substr(blank + 1, 3);
    for (char c : code)
        if (c < '0' || c > '9') return {};
    // Refuses a longer number such as "HTTP/1.1 2000"; a line that ends right after the code
    // passes.
    if (line.size() > blank + 4 && line[blank + 4] != ' ') return {};
    return std::string(code);
}

// Reads the head; false when the HTTP status is not 200, whose code is then the head's status.
bool readHead(ReplyLines& in, ReplyHead& head, int count) {
    std::string first;
    do first = nextOrFail(in);
    while (first.empty());
    head.httpStatus = httpStatusCode(first);
    if (head.httpStatus.empty()) throw ReplyError("the reply is not an HTTP reply");
    head.lines[0] = std::move(first);
    if (head.httpStatus != "200") {
        // An error page or a redirection: the relay's lines are not there to read.
        head.status = head.httpStatus;
        return false;
    }
    // From here on empty lines count too, unlike those skipped before the status line.
    for (int i = 1; i < count; ++i) head.lines[i] = nextOrFail(in);
    return true;
}

// Reply values are CP932 text; a byte that is not is shown, never written back.
std::string valueText(std::string_view cp932) { return text::fromCp932Lossy(cp932); }

}  // namespace

std::string midText(std::string_view line, std::size_t from, std::size_t count) {
    // Also keeps from - 1 from wrapping round when from is 0; a count past the end is cut by
    // substr.
    if (from < 1 || from > line.size()) return {};
    return std::string(line.substr(from - 1, count));
}

std::string restText(std::string_view line, std::size_t from) {
    if (from < 1 || from > line.size()) return {};
    return std::string(line.substr(from - 1));
}

ReplyHead readStatusReply(ReplyLines& in) {
    ReplyHead head;
    if (!readHead(in, head, 5)) return head;
    head.status = midText(head.lines[4], 11, 3);
    return head;
}

ReplyHead readTimeReply(ReplyLines& in) {
    ReplyHead head;
    if (!readHead(in, head, 6)) return head;
    head.timeValue = restText(head.lines[4], 8);
    head.status = midText(head.lines[5], 11, 3);
    return head;
}

bool TRelaySlotInfo::isFree() const { return text::trim(DataName).empty(); }

std::string relayTimeText(std::string_view v) {
    // "2024-03-31 23:59:00" gives "2024/03/31 23:59"; the colon is the value's own. An empty value
    // still gives the separators, "// ", not an empty text.
    return midText(v, 1, 4) + "/" + midText(v, 6, 2) + "/" + midText(v, 9, 2) + " " + midText(v, 12, 5);
}

std::string relayTimeTextFull(std::string_view v) {
    return midText(v, 1, 4) + "/" + midText(v, 6, 2) + "/" + midText(v, 9, 2) + " " + midText(v, 12, 8);
}

std::string compactTimeTextFull(std::string_view v) {
    // "20240331235900" gives "2024/03/31 23:59:00"; the value has no separators, so the colons are
    // added here.
    return midText(v, 1, 4) + "/" + midText(v, 5, 2) + "/" + midText(v, 7, 2) + " " + midText(v, 9, 2) + ":" +
           midText(v, 11, 2) + ":" + midText(v, 13, 2);
}

std::string compactTimeText(std::string_view v) {
    return midText(v, 1, 4) + "/" + midText(v, 5, 2) + "/" + midText(v, 7, 2) + " " + midText(v, 9, 2) + ":" +
           midText(v, 11, 2);
}

std::string relayDisplayText(std::string_view stored, bool useEra, bool withTime) {
    if (!useEra) return std::string(stored);
    // The time is taken from characters 12 to 16, where relayTimeText puts it, so seconds would be
    // dropped.
    std::string out = FormatDateText("yy/mm/dd", EraTextSign, StrToDateFixed(stored), true);
    if (withTime) out += " " + midText(stored, 12, 5);
    return out;
}

// Values go straight into info, so a reply that fails midway leaves it partly overwritten.
void readServerInfo(ReplyLines& in, const std::string& code, bool useEra, TRelayServerInfo& info) {
    const bool cloud = code != "1720";
    info.FtpHost = valueText(restText(nextOrFail(in), 8));
    info.FtpPassword = valueText(restText(nextOrFail(in), 8));
    nextOrFail(in);
    for (TRelaySlotInfo& slot : info.Slots) {
        nextOrFail(in);  // the slot's key line
        // The Base64 holds CP932 bytes, so it is decoded before the conversion to the program's
        // text.
        slot.DataName = valueText(TxPzConv::DecodeBase64(restText(nextOrFail(in), 11)));
        std::array<std::string, 8> raw;  // lines 3 to 10 of the block
        const int rest = cloud ? 8 : 7;
        static constexpr std::size_t keyWidth[8] = {10, 11, 11, 10, 10, 12, 10, 13};
        // A key of 10 characters puts the value at character 11, hence the + 1.
        for (int i = 0; i < rest; ++i) raw[i] = restText(nextOrFail(in), keyWidth[i] + 1);
        // Tested only after the whole block is read, as the next slot starts on the following
        // line. The other fields of a free slot keep what they held before.
        if (slot.isFree()) continue;

        slot.Nendo = valueText(raw[0]);
        slot.KishuText = relayTimeText(raw[1]);
        slot.KishuDisp = relayDisplayText(slot.KishuText, useEra, false);
        slot.KimatuText = relayTimeText(raw[2]);
        slot.KimatuDisp = relayDisplayText(slot.KimatuText, useEra, false);
        slot.SendTime = relayTimeText(raw[3]);
        slot.SendDisp = relayDisplayText(slot.SendTime, useEra, true);
        if (cloud) slot.LastUpdateFull = relayTimeTextFull(raw[3]);
        slot.SlotPassword = valueText(raw[4]);
        slot.DataVersion = valueText(raw[5]);
        const std::string& recv = raw[6];
        // Compares the raw texts, which sorts by time because the year comes first and the parts
        // have fixed widths. Equal times count as not received: the display becomes "-" and
        // RecvTime stays as it was.
        if (cloud || raw[3] < recv) {
            slot.RecvTime = relayTimeText(recv);
            // A year of "0000" stands for no receive time and is not passed on to the date
            // conversion.
            slot.RecvDisp = midText(slot.RecvTime, 1, 4) == "0000" ? "-" : relayDisplayText(slot.RecvTime, useEra, true);
        } else {
            slot.RecvDisp = "-";
        }
        if (cloud) slot.UseStatus = valueText(raw[7]);
    }
    // The reply counts only once its stream has ended cleanly after the last block.
    while (in.nextLine()) {
    }
}

}  // namespace comm
