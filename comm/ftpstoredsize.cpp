/*
 * Polls the size the FTP server shows for a stored file until it reaches the expected length or
 * the rechecks run out.
 */
#include "comm/ftpstoredsize.h"

#include "comm/ftpclient.h"
#include "core/longstep.h"

#include <chrono>
#include <thread>

namespace comm {

namespace {

constexpr int kSizeRechecks = 10;
constexpr std::chrono::milliseconds kSizeRecheckPause{300};

}  // namespace

long long storedSize(FtpClient& ftp, const std::string& name, long long expected) {
    long long size = ftp.size(name);
    // At most 11 queries and 10 pauses of 300 ms: about 3 seconds of waiting besides the queries'
    // own time.
    for (int i = 0; i < kSizeRechecks && size < expected; ++i) {
        longstep::run([] { std::this_thread::sleep_for(kSizeRecheckPause); });
        size = ftp.size(name);
    }
    return size;
}

}  // namespace comm
