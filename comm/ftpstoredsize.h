#pragma once
// The size an FTP server shows for a file just stored, read as the proof that the store arrived:
// every upload checks it after its put.
#include <string>

namespace comm {

class FtpClient;

// A server may confirm a store (226) before the stored file shows its whole size: a scanner
// holding it, a store renamed into place after the reply. A size short of expected (or no file
// yet) is asked again for a few seconds; the size last seen is returned (-1: no such file). An
// upload counts only when it equals expected. Throws FtpError as FtpClient::size does.
long long storedSize(FtpClient& ftp, const std::string& name, long long expected);

}  // namespace comm
