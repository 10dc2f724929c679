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
// password of the server information (comm/slotupload.h): stored under a name of its own first,
// swapped in once the server shows its whole size (a short size is asked again for a few seconds
// first), the older remote file renamed to "<name>bak" only then. A put that fails or whose size
// differs from localSize (-1: unknown) leaves the folder as it was. False after its message.
bool UploadCipher(const TTransferContext& c, const TTransferFiles& files, const std::string& user,
                  long long localSize);

// Fetches files.RemoteName of files.RemoteFolder into files.Cipher; a folder that a send killed
// between its two renames left with its "bak" file alone gets that file back under its name first.
// A missing or empty remote file and a failed fetch answer false after their message; a partial
// local file is removed.
bool DownloadCipher(const TTransferContext& c, const TTransferFiles& files, const std::string& user);

}  // namespace tusinparts
