#pragma once
// The FTP part of a transfer that the data send and receive and the cash-book exchange share:
// the enciphered file put into (or fetched from) the remote folder of the transfer, with the
// failure messages of the communication screen.
#include "comm/tusintransfer.h"

#include <string>

namespace tusinparts {

// The message of a send that did not arrive whole.
extern const char* const kSendFailedHint;

// Puts files.Cipher as files.RemoteName into files.RemoteFolder, logged in as user with the FTP
// password of the server information. An older remote file is kept as "<name>bak" until the
// upload stands; a put that fails or whose remote size differs from localSize (-1: unknown) is
// rolled back (a short size is asked again for a few seconds first). False after its message.
bool UploadCipher(const TTransferContext& c, const TTransferFiles& files, const std::string& user,
                  long long localSize);

// Fetches files.RemoteName of files.RemoteFolder into files.Cipher. A missing or empty remote
// file and a failed fetch answer false after their message; a partial local file is removed.
bool DownloadCipher(const TTransferContext& c, const TTransferFiles& files, const std::string& user);

}  // namespace tusinparts
