/*
 * Appends time-stamped lines in CP932 to the print error log in the personal folder. The two-part
 * form joins context and message with a colon and passes the result to the one-part form, which
 * encodes, opens, writes and closes on each call. Neither lets an exception out: failure comes
 * back as false, so both can be called from a catch block.
 */
#include "print/errorlog.h"

#include "print/printhelpers.h"
#include "platform/atomicfile.h"
#include "platform/text.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A log line must not be lost for one character that CP932 lacks: such a character is written
// as its code point, "[U+XXXX]", so that nothing is dropped silently.
std::string encodeForLog(std::string_view utf8) {
    // The whole text is tried first; the walk through single characters below runs when that
    // conversion throws.
    try {
        return text::toCp932(utf8);
    } catch (const std::exception&) {
    }
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        unsigned char b = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the length, and 0 marks a byte that cannot start a character. Such a
        // byte, or the lead byte of a character cut off at the end, is written in hexadecimal, FF
        // as "[FF]", and the scan goes on with the next byte.
        std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > utf8.size()) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "[%02X]", b);
            out += buf;
            ++i;
            continue;
        }
        std::string_view ch = utf8.substr(i, len);
        try {
            out += text::toCp932(ch);
        } catch (const std::exception&) {
            // The mask keeps the lead byte's share of the code point: C3 A9 gives 3 << 6 plus 29h,
            // which is E9h and appears as "[U+00E9]".
            std::uint32_t cp = len == 1 ? b : b & (0x7F >> len);
            for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(ch[k]) & 0x3F);
            char buf[24];
            std::snprintf(buf, sizeof buf, "[U+%04X]", static_cast<unsigned>(cp));
            out += buf;
        }
        i += len;
    }
    return out;
}

}  // namespace

std::filesystem::path ErrorLogPath() {
    return std::filesystem::path(GetSpecialFolder(CSIDL_PERSONAL)) / kErrorLogName;
}

bool WriteErrorLog(std::string_view message) noexcept {
    try {
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%y/%m/%d %H:%M:%S  ", &tm);
        std::string line = stamp + encodeForLog(message) + "\r\n";
        std::filesystem::path path = ErrorLogPath();
        // It names what failed and where: a new log is its owner's alone, and nothing planted in
        // an open folder is written through.
        const int fd = platform::openChecked(path, O_WRONLY | O_APPEND | O_CREAT, platform::kPrivateFileMode);
        bool ok = true;
        const char* p = line.data();
        std::size_t left = line.size();
        // write may take less than it was given, so the loop goes on from where it stopped, and an
        // interrupted call is repeated. Other errors leave by break, so that the descriptor is
        // still closed.
        while (left > 0) {
            ssize_t n = ::write(fd, p, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                ok = false;
                break;
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        // Some file systems report a failed write only on closing, so this result counts as well.
        if (::close(fd) != 0) ok = false;
        return ok;
    } catch (...) {
        return false;
    }
}

bool WriteErrorLog(std::string_view context, std::string_view message) noexcept {
    // Joining the strings can throw, and an exception leaving a noexcept function ends the
    // program, hence a try here too.
    try {
        std::string m(context);
        m += ':';
        m += message;
        return WriteErrorLog(m);
    } catch (...) {
        return false;
    }
}
