/*
 * Moves one enciphered file between the local work folder and the remote folder of the transfer.
 * Both functions open an FtpClient of their own, log in with the host and password of the relay's
 * server information, enter files.RemoteFolder and from then on use the file's bare name. Each
 * return comes after QuitQuietly(), and a false answer has already had its message, so the caller
 * only has to stop.
 */
#include "comm/tusinftp.h"

#include "comm/ftpclient.h"
#include "comm/slotupload.h"
#include "comm/tusinrun.h"
#include "comm/tusintransferparts.h"
#include "core/longstep.h"

#include <exception>

namespace tusinparts {

const char* const kSendFailedHint =
    "送信処理に失敗しました。ウイルス対策ソフトを実行中の場合は、終了してから再度送信を行ってください。";

bool UploadCipher(const TTransferContext& c, const TTransferFiles& files, const std::string& user,
                  long long localSize) {
    const TTusinRun& run = c.Run;
    const comm::TRelayServerInfo& info = c.Relay.serverInfo();
    comm::FtpClient ftp(c.Relay.settings().ftp);
    const std::string bak = files.RemoteName + "bak";
    try {
        ftp.connect(info.FtpHost, user, info.FtpPassword);
    } catch (const std::exception&) {
        QuitQuietly(ftp);
        NetFailure(run, Framed("サーバーの接続に失敗しました。"));
        return false;
    }
    // Kept apart from the connect so that a folder that cannot be entered gets its own text; the
    // second handler takes the exceptions that are not an FtpError.
    try {
        ftp.changeDir(files.RemoteFolder);
    } catch (const comm::FtpError& e) {
        QuitQuietly(ftp);
        // A server that stopped answering says nothing of the folder.
        NetFailure(run, Framed(e.connectionLost ? "サーバーの接続に失敗しました。" : "転送先のディレクトリが存在しません。"));
        return false;
    } catch (const std::exception&) {
        QuitQuietly(ftp);
        NetFailure(run, Framed("転送先のディレクトリが存在しません。"));
        return false;
    }
    try {
        const comm::StoreResult stored =
            comm::StoreWhole(ftp, files.Cipher, files.RemoteName, localSize, bak, [&] { Pause(c); });
        // A result other than Stored is a put that did not arrive whole without an exception; it
        // gets the hint text, while a thrown error gets the text of the handler below.
        if (stored != comm::StoreResult::Stored) {
            QuitQuietly(ftp);
            NetFailure(run, kSendFailedHint);
            return false;
        }
    } catch (const std::exception&) {
        QuitQuietly(ftp);
        NetFailure(run, Framed("データの送信に失敗しました。"));
        return false;
    }
    QuitQuietly(ftp);
    return true;
}

bool DownloadCipher(const TTransferContext& c, const TTransferFiles& files, const std::string& user) {
    const TTusinRun& run = c.Run;
    const comm::TRelayServerInfo& info = c.Relay.serverInfo();
    comm::FtpClient ftp(c.Relay.settings().ftp);
    try {
        // The client takes names without a folder part: the folder is entered first.
        ftp.connect(info.FtpHost, user, info.FtpPassword);
        ftp.changeDir(files.RemoteFolder);
    } catch (const std::exception&) {
        QuitQuietly(ftp);
        NetFailure(run, Framed("サーバーの接続に失敗しました。"));
        return false;
    }
    try {
        // A send killed between its two renames left the older file under its keep name alone.
        try {
            // A failure here is passed over, because the size asked for next decides whether there
            // is a file to fetch.
            comm::PutBackKept(ftp, files.RemoteName, files.RemoteName + "bak");
        } catch (const std::exception&) {
        }
        // Size 0 counts as nothing to download and is answered with a warning, not with the
        // network failure text.
        if (ftp.size(files.RemoteName) < 1) {
            QuitQuietly(ftp);
            CloseProgress(run);
            TusinMessageOk(ui::MsgKind::Warning, Framed("ダウンロードファイルが見つかりません。"));
            return false;
        }
        ftp.get(files.RemoteName, files.Cipher);
    } catch (const std::exception&) {
        QuitQuietly(ftp);
        DeleteLocal(files.Cipher);
        NetFailure(run, Framed("データの受信に失敗しました。"));
        return false;
    }
    QuitQuietly(ftp);
    return true;
}

}  // namespace tusinparts
