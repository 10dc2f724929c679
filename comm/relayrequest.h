#pragma once
// The request of the relay web host: one GET of "/request.php" whose parameters follow a fixed
// order, written as the request line, three headers and an empty line. Values are kept in
// UTF-8 and turn into percent-encoded CP932 bytes only when the request is written.
#include "platform/date.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace comm {

// A value or host that cannot go into a request (line break, a character CP932 lacks).
class RequestValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// TfmDataTusin.EscapeRequestValue: every byte but the letters, digits, "-", ".", "_", "~" and "/"
// becomes "%" and two lower-case hexadecimal digits ("+" "%2b", "=" "%3d"), so that a Base64
// text goes out as the relay host reads it and no value can end the request line.
std::string EscapeRequestValue(std::string_view bytes);

struct RelayRequest {
    std::string code;  // Scode, four digits
    std::vector<std::pair<std::string, std::string>> params;  // after Scode, in the order sent

    // The request's bytes: "GET /request.php?Scode=..&sSno=.. HTTP/1.0", "Host: " + host,
    // "User-Agent: Morvane", "Connection: Close" and an empty line, each ended by CR LF, then one
    // more CR LF. Throws RequestValueError for a value or host with CR or LF (or, for the host,
    // any blank or control character) and for text CP932 cannot hold.
    std::string bytes(std::string_view host) const;
};

// Slot or area number n as sent: the last two characters of "0" + n ("01" .. "10").
std::string slotText(int slot);
// "yyyymmdd0000" of a fiscal-year start or end.
std::string fiscalDateText(Date date);
// fYobi: "%2.2d%2.2d" of a data version's major and minor number.
std::string versionText(int major, int minor);
// fSg: the CP932 form of a data name with broken double-byte pairs made blank, in Base64.
std::string dataNameValue(std::string_view utf8Name);

// Server-information request for a processing type: 1720 for the relay types 1 and 2 ("10" as
// sTRKubn in a partner edition) and for the cash-book types (sTRKubn "2"); 1723 for the
// cloud-share types 20, 21, 22, 25, 26 ("10" in a partner edition), or 1724 in the own edition
// when the management-analysis application (AppType 2) or an automatic run asks.
RelayRequest serverInfoRequest(const std::string& installationId, const std::string& communicationId,
                               int processingType, int oemType, int appType, bool autoRun);
// 1730: set a cloud-share area shared (share flag 1) or otherwise.
RelayRequest cloudAreaRequest(const std::string& installationId, const std::string& communicationId,
                              int area, int share);
// 1750, 1753, 1830, 1833: a request that names only a slot or area.
RelayRequest slotRequest(const std::string& code, const std::string& installationId,
                         const std::string& communicationId, int slot);

// What a sent notice (1810, 1820, 1823) reports of the data.
struct SentNotice {
    int slot = 0;
    std::string dataName;  // UTF-8; ENTTEXT (SHOUGOU for the cash book)
    int nendo = 0;
    Date kishu, kimatu;
    std::string password;  // the communication password
    std::string version = "0000";  // fYobi
};
RelayRequest sentNoticeRequest(const std::string& code, const std::string& installationId,
                               const std::string& communicationId, const SentNotice& notice);

}  // namespace comm
