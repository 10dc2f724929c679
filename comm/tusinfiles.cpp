/*
 * Turns a backup into an enciphered archive for sending, and a received one back into a backup. A
 * send calls ArchiveBackup and then EncipherArchive; a receive calls DecipherReceived and then
 * ExtractReceived, each step reading the file the previous one left under the names in
 * TTransferFiles. Before writing, a step deletes the old file of its output name, so a leftover
 * cannot pass for a new result. Failures are reported inside the step, and the caller only has to
 * stop on false.
 */
#include "comm/tusinfiles.h"

#include "comm/filearchive.h"
#include "comm/filecipher.h"
#include "comm/tusinftp.h"
#include "comm/tusinrun.h"
#include "comm/tusintransferparts.h"

#include <exception>

namespace tusinparts {

const char* const kIncompleteDownload =
    "ダウンロードしたファイルが不完全です。\r\n送信元でもう一度送信してから、受信してください。";

bool ArchiveBackup(const TTransferContext& c, const TTransferFiles& files, const ArchiveFailureTexts& texts) {
    const TTusinRun& run = c.Run;
    // Has to come first: the existence tests further down would otherwise accept an archive from
    // an earlier run.
    if (!DeleteLocal(files.Archive)) {
        LocalFailure(run, "旧圧縮ファイルが削除出来ません。");
        return false;
    }
    if (!LocalExists(files.Backup)) {
        LocalFailure(run, Framed("バックアップファイルが見つかりません。"));
        return false;
    }
    try {
        // The inner try covers only the packing, so that an ArchiveError there gets
        // texts.Archiver. Any exception from the pause or the archive check, even an ArchiveError,
        // reaches the outer handler and gets texts.Other.
        try {
            Guarded(c, [&] { comm::archiveOneFile(files.Archive, files.Backup); });
        } catch (const comm::ArchiveError&) {
            LocalFailure(run, texts.Archiver);
            return false;
        }
        Pause(c);
        // A missing archive skips the check and is reported after the try with its own message.
        if (LocalExists(files.Archive)) {
            bool sound = false;
            Guarded(c, [&] { sound = comm::checkArchive(files.Archive); });
            if (!sound) {
                LocalFailure(run, kSendFailedHint);
                return false;
            }
        }
    } catch (const std::exception&) {
        LocalFailure(run, texts.Other);
        return false;
    }
    if (!LocalExists(files.Archive)) {
        LocalFailure(run, Framed("圧縮ファイルが見つかりません。"));
        return false;
    }
    return true;
}

bool EncipherArchive(const TTransferContext& c, const TTransferFiles& files, const std::string& dataPassword) {
    if (!DeleteLocal(files.Cipher)) {
        LocalFailure(c.Run, "旧ワークファイルが削除出来ません。");
        return false;
    }
    try {
        // The receiver builds the password from the same two parts in DecipherReceived, so a
        // change to either the prefix or the data password on one side makes the file unreadable
        // on the other.
        const std::string password = comm::cipherPassword(c.Relay.settings().cipherPrefix, dataPassword);
        Guarded(c, [&] { comm::EncryptFile(files.Archive, files.Cipher, password); });
    } catch (const std::exception&) {
        LocalFailure(c.Run, Framed("暗号失敗"));
        return false;
    }
    return true;
}

bool DecipherReceived(const TTransferContext& c, const TTransferFiles& files, const std::string& dataPassword) {
    // Tested before the old archive is deleted, so a missing download leaves that archive in
    // place.
    if (!LocalExists(files.Cipher)) {
        LocalFailure(c.Run, Framed("受信ファイルが見つかりません。"));
        return false;
    }
    if (!DeleteLocal(files.Archive)) {
        LocalFailure(c.Run, "旧圧縮ファイルが削除出来ません。");
        return false;
    }
    try {
        const std::string password = comm::cipherPassword(c.Relay.settings().cipherPrefix, dataPassword);
        Guarded(c, [&] { comm::DecryptFile(files.Cipher, files.Archive, password); });
    } catch (const comm::CipherError& e) {
        // A file that ends before its length is a part of a send (one broken off or still on its
        // way), not a wrong password: the clerk is told so, with the cipher's own reason.
        if (e.failure() == comm::CipherFailure::Truncated) {
            // This branch shows its own box with a second text instead of calling LocalFailure, so
            // it closes the progress display itself.
            CloseProgress(c.Run);
            TusinMessageYes(ui::MsgKind::Error, Framed(kIncompleteDownload),
                            "暗号解読失敗\r" + comm::cipherFailureText(e.failure()));
            return false;
        }
        LocalFailure(c.Run, Framed("暗号解読失敗"));
        return false;
    } catch (const std::exception&) {
        LocalFailure(c.Run, Framed("暗号解読失敗"));
        return false;
    }
    return true;
}

bool ExtractReceived(const TTransferContext& c, const TTransferFiles& files) {
    const TTusinRun& run = c.Run;
    if (!LocalExists(files.Archive)) {
        LocalFailure(run, Framed("解読ファイルが見つかりません。"));
        return false;
    }
    if (!DeleteLocal(files.Backup)) {
        LocalFailure(run, "旧復元ファイルが削除出来ません。");
        return false;
    }
    try {
        // Folder and name come from the run, not from files.Backup; both must mean the same file,
        // or the deletion above removes a different one. No existence test follows, so true means
        // that the extraction returned without an exception.
        Guarded(c, [&] { comm::extractOneFile(files.Archive, TTusinRun::ReceiveFolderOfRun(), run.BackupFileName); });
    } catch (const comm::ArchiveError& e) {
        // No archiver shows a box of its own here: the clerk learns from this one that the
        // receive failed, and why.
        CloseProgress(run);
        TusinMessageYes(ui::MsgKind::Error, Framed("解凍失敗"), e.what());
        return false;
    } catch (const std::exception&) {
        LocalFailure(run, Framed("解凍失敗"));
        return false;
    }
    return true;
}

}  // namespace tusinparts
