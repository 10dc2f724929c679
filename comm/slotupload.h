#pragma once
// How a transfer's file goes into a remote folder (a relay slot, a cloud-share area, the analysis
// service's folder) so that the folder holds one whole file under its name at every moment,
// whoever else sends to it at the same time and whichever send is killed on the way. The file is
// stored under a name of this upload's own first and takes the folder's name by a rename only
// once the server shows its whole size: a store that breaks off, a send that is killed or a size
// that never shows leaves the file of the folder as it was. Each upload removes and renames only
// what it stored itself, and the older file that it moves to the keep name; what a killed send
// left is put right by the next send or receive of the folder.
#include <filesystem>
#include <functional>
#include <string>

namespace comm {

class FtpClient;

// The name an upload of remoteName goes under until it is whole: remoteName, "." and a tag drawn
// for this upload alone (16 hexadecimal digits), ".part".
std::string UploadName(const std::string& remoteName);
// Whether name is such an upload name of remoteName.
bool IsUploadName(const std::string& remoteName, const std::string& name);

// An upload left behind is one that no running send can still be writing: the server has not
// changed it for this long (a store in progress writes at least once a reply time-out, and a
// whole one is renamed within seconds).
inline constexpr long long kLeftUploadSeconds = 3600;

enum class StoreResult { Stored, Short };

// Stores localFile as remoteName in ftp's current folder through UploadName(remoteName). After the
// put, afterPut runs (when given); then the stored size must show localSize (-1: unknown, which
// never counts) or the upload is removed again and the answer is Short. A whole upload takes
// remoteName; with keepName the older file of that name (of a size above 0) is renamed to
// keepName just before. Uploads of remoteName that killed sends left (kLeftUploadSeconds by the
// server's clock) go on the way. Throws FtpError after removing this upload's own file again and
// putting a kept file back where the folder lost its file.
StoreResult StoreWhole(FtpClient& ftp, const std::filesystem::path& localFile, const std::string& remoteName,
                       long long localSize, const std::string& keepName, const std::function<void()>& afterPut = {});

// A folder that holds keepName but no remoteName (a send killed between its two renames): the
// kept file, the one the relay still lists, takes remoteName again. True when it did. Throws
// FtpError.
bool PutBackKept(FtpClient& ftp, const std::string& remoteName, const std::string& keepName);

// Removes the uploads of remoteName in the current folder that the server has not changed for
// kLeftUploadSeconds before now (seconds by the server's clock). Failures are passed by.
void RemoveLeftUploads(FtpClient& ftp, const std::string& remoteName, long long now);

}  // namespace comm
