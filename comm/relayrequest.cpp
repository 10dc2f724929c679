/*
 * Builds the relay web host's GET requests and writes them out as bytes; sending is left to the
 * caller. Each builder starts from base, which sets the code and the two identifiers, and appends
 * its own parameters in the order they are sent. Values stay UTF-8 until bytes() converts and
 * escapes them, so an unsuitable value fails there and not in the builder. The data name is the
 * exception: dataNameValue converts it while the notice is being built.
 */
#include "comm/relayrequest.h"

#include "core/pzconv.h"
#include "core/textroutines.h"
#include "platform/text.h"

#include <cstdio>

namespace comm {

namespace {

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

std::string cp932Value(const std::string& name, std::string_view utf8) {
    // The message names the parameter but not its value, which may be the communication password.
    if (utf8.find_first_of("\r\n") != std::string_view::npos)
        throw RequestValueError("request value " + name + " holds a line break");
    try {
        return text::toCp932(utf8);
    } catch (const text::ConversionError&) {
        throw RequestValueError("request value " + name + " holds a character that Shift_JIS lacks");
    }
}

void checkHost(std::string_view host) {
    if (host.empty()) throw RequestValueError("no relay web host is set");
    // The host goes into its header line unescaped, so a line break in it would start a new
    // header. The unsigned type lets bytes above 0x7f pass; as negative values they would fail the
    // test.
    for (unsigned char c : host)
        if (c <= 0x20 || c == 0x7f) throw RequestValueError("the relay web host holds a blank or control character");
}

RelayRequest base(const std::string& code, const std::string& installationId, const std::string& communicationId) {
    RelayRequest r;
    r.code = code;
    r.params = {{"sSno", installationId}, {"sFName", communicationId}};
    return r;
}

}  // namespace

std::string EscapeRequestValue(std::string_view bytes) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    // The bytes 0x83 0x41 become "%83A": the second byte of a CP932 pair can be a plain letter.
    // The unsigned type keeps c >> 4 within the 16 digits.
    for (unsigned char c : bytes) {
        if (unreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0f];
        }
    }
    return out;
}

std::string RelayRequest::bytes(std::string_view host) const {
    checkHost(host);
    std::string line = "GET /request.php?Scode=" + EscapeRequestValue(cp932Value("Scode", code));
    // Only the values are converted and escaped; the names go out as they are and must be plain
    // ASCII.
    for (const auto& [name, value] : params)
        line += "&" + name + "=" + EscapeRequestValue(cp932Value(name, value));
    line += " HTTP/1.0\r\n";
    line += "Host: ";
    line += host;
    line += "\r\n";
    line += "User-Agent: Morvane\r\n";
    line += "Connection: Close\r\n";
    line += "\r\n\r\n";
    return line;
}

// 7 gives "07" and 10 gives "010", cut to "10"; a number above 99 would lose its leading digits.
std::string slotText(int slot) { return FixRightStr("0" + std::to_string(slot), 2); }

std::string fiscalDateText(Date date) { return date.toYmdString() + "0000"; }

std::string versionText(int major, int minor) {
    char buf[32];
    // Version 3, 5 gives "0305". Two digits are a minimum, so a number above 99 makes the text
    // longer than four characters.
    std::snprintf(buf, sizeof buf, "%2.2d%2.2d", major, minor);
    return buf;
}

std::string dataNameValue(std::string_view utf8Name) {
    std::string cp;
    try {
        cp = text::toCp932(utf8Name);
    } catch (const text::ConversionError&) {
        throw RequestValueError("the data name holds a character that Shift_JIS lacks");
    }
    // The repair works on double-byte pairs, so it comes after the CP932 conversion and before
    // Base64. The result is plain ASCII, which the later conversion in bytes() leaves unchanged.
    return TxPzConv::EncodeBase64(FixSjisString(cp));
}

RelayRequest serverInfoRequest(const std::string& installationId, const std::string& communicationId,
                               int processingType, int oemType, int appType, bool autoRun) {
    const bool partner = oemType == 1 || oemType == 2;
    switch (processingType) {
    case 1:
    case 2: {
        RelayRequest r = base("1720", installationId, communicationId);
        if (partner) r.params.emplace_back("sTRKubn", "10");
        return r;
    }
    case 20:
    case 21:
    case 22:
    case 25:
    case 26: {
        // Decided first, so appType and autoRun have no effect in a partner edition.
        if (partner) {
            RelayRequest r = base("1723", installationId, communicationId);
            r.params.emplace_back("sTRKubn", "10");
            return r;
        }
        return base(appType == 2 || autoRun ? "1724" : "1723", installationId, communicationId);
    }
    // Takes in each type not listed above, unknown ones included, and does not look at the
    // edition.
    default: {
        RelayRequest r = base("1720", installationId, communicationId);
        r.params.emplace_back("sTRKubn", "2");
        return r;
    }
    }
}

RelayRequest cloudAreaRequest(const std::string& installationId, const std::string& communicationId,
                              int area, int share) {
    RelayRequest r = base("1730", installationId, communicationId);
    r.params.emplace_back("fSname", slotText(area));
    r.params.emplace_back("fShare", std::to_string(share));
    return r;
}

RelayRequest slotRequest(const std::string& code, const std::string& installationId,
                         const std::string& communicationId, int slot) {
    RelayRequest r = base(code, installationId, communicationId);
    r.params.emplace_back("fSname", slotText(slot));
    return r;
}

RelayRequest sentNoticeRequest(const std::string& code, const std::string& installationId,
                               const std::string& communicationId, const SentNotice& n) {
    RelayRequest r = base(code, installationId, communicationId);
    r.params.emplace_back("fSname", slotText(n.slot));
    // The name is encoded twice, in Base64 here and percent-encoded in bytes(), which turns a "+"
    // into "%2b". This line can throw RequestValueError before a request exists.
    r.params.emplace_back("fSg", dataNameValue(n.dataName));
    r.params.emplace_back("fNe", std::to_string(n.nendo));
    r.params.emplace_back("fKis", fiscalDateText(n.kishu));
    r.params.emplace_back("fKie", fiscalDateText(n.kimatu));
    r.params.emplace_back("fPa", n.password);
    r.params.emplace_back("fYobi", n.version);
    return r;
}

}  // namespace comm
