#include "comm/slotupload.h"

#include "comm/ftpclient.h"
#include "comm/ftpstoredsize.h"
#include "core/backuprestorethread.h"
#include "core/cutpoint.h"
#include "core/longstep.h"

#include <exception>

namespace comm {

namespace {

constexpr const char* kUploadSuffix = ".part";
constexpr std::size_t kUploadTagLength = 16;

void removeQuietly(FtpClient& ftp, const std::string& name) {
    try {
        if (ftp.size(name) >= 0) ftp.remove(name);
    } catch (const std::exception&) {
    }
}

// The whole upload takes remoteName. A server that renames onto no existing name (or another
// send that took the name between the two renames) gets a second and a third try.
void swapIn(FtpClient& ftp, const std::string& upload, const std::string& remoteName, const std::string& keepName) {
    for (int attempt = 0;; ++attempt) {
        if (!keepName.empty() && ftp.size(remoteName) > 0) {
            try {
                ftp.rename(remoteName, keepName);
            } catch (const FtpError& e) {
                // Another send moved the older file aside between the size and the rename: the
                // name is free for this upload all the same (or holds that send's file by now,
                // which goes aside in turn).
                if (e.connectionLost || attempt == 2) throw;
                if (ftp.size(remoteName) >= 0) continue;
            }
        }
        cut::Point("upload.aside");
        try {
            ftp.rename(upload, remoteName);
            return;
        } catch (const FtpError& e) {
            if (e.connectionLost || attempt == 2 || ftp.size(upload) < 0) throw;
            // Without a keep name the older file is replaced, as a store over it would.
            if (keepName.empty() && ftp.size(remoteName) >= 0) ftp.remove(remoteName);
        }
    }
}

}  // namespace

std::string UploadName(const std::string& remoteName) { return remoteName + "." + NewTransferTag() + kUploadSuffix; }

bool IsUploadName(const std::string& remoteName, const std::string& name) {
    const std::string suffix = kUploadSuffix;
    if (name.size() != remoteName.size() + 1 + kUploadTagLength + suffix.size()) return false;
    if (name.compare(0, remoteName.size(), remoteName) != 0 || name[remoteName.size()] != '.') return false;
    if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
    for (std::size_t i = remoteName.size() + 1; i < remoteName.size() + 1 + kUploadTagLength; ++i)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f'))) return false;
    return true;
}

bool PutBackKept(FtpClient& ftp, const std::string& remoteName, const std::string& keepName) {
    if (keepName.empty() || ftp.size(remoteName) >= 0 || ftp.size(keepName) <= 0) return false;
    try {
        ftp.rename(keepName, remoteName);
    } catch (const FtpError& e) {
        // Another send or receive put a file there meanwhile: the folder is whole again.
        if (e.connectionLost || ftp.size(remoteName) < 0) throw;
        return false;
    }
    return true;
}

void RemoveLeftUploads(FtpClient& ftp, const std::string& remoteName, long long now) {
    try {
        for (const std::string& name : ftp.names()) {
            if (!IsUploadName(remoteName, name)) continue;
            const auto changed = ftp.modified(name);
            if (changed && now - *changed > kLeftUploadSeconds) removeQuietly(ftp, name);
        }
    } catch (const std::exception&) {
    }
}

StoreResult StoreWhole(FtpClient& ftp, const std::filesystem::path& localFile, const std::string& remoteName,
                       long long localSize, const std::string& keepName, const std::function<void()>& afterPut) {
    const std::string upload = UploadName(remoteName);
    // Back to the folder as it was before this send: this upload removed, and the older file in
    // its place when it was moved aside. Also when the program is asked to end.
    auto rollBack = [&] {
        longstep::Finishing finishing;
        removeQuietly(ftp, upload);
        try {
            PutBackKept(ftp, remoteName, keepName);
        } catch (const std::exception&) {
        }
    };
    try {
        // What a send killed between its two renames left.
        PutBackKept(ftp, remoteName, keepName);
        ftp.put(localFile, upload);
        cut::Point("upload.stored");
        if (afterPut) afterPut();
        if (localSize < 0 || storedSize(ftp, upload, localSize) != localSize) {
            rollBack();
            return StoreResult::Short;
        }
        // The server's clock tells the uploads of killed sends: this upload's own date is now.
        try {
            if (const auto now = ftp.modified(upload)) RemoveLeftUploads(ftp, remoteName, *now);
        } catch (const std::exception&) {
        }
        swapIn(ftp, upload, remoteName, keepName);
    } catch (const std::exception&) {
        rollBack();
        throw;
    }
    return StoreResult::Stored;
}

}  // namespace comm
