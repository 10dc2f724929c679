#pragma once
// The local file steps of a transfer that the data send and receive and the cash-book exchange
// share: the backup archived and enciphered before the upload, the received file deciphered and
// expanded after the download, with the failure messages of the communication screen.
#include "comm/tusintransfer.h"

#include <string>

namespace tusinparts {

// The texts that differ between the data send and the cash-book send.
struct ArchiveFailureTexts {
    std::string Archiver;  // the archiver refused the file
    std::string Other;     // any other failure while archiving
};

// files.Backup into files.Archive, then checked. False after its message.
bool ArchiveBackup(const TTransferContext& c, const TTransferFiles& files, const ArchiveFailureTexts& texts);
// files.Archive enciphered into files.Cipher with the transfer password of dataPassword.
bool EncipherArchive(const TTransferContext& c, const TTransferFiles& files, const std::string& dataPassword);
// files.Cipher deciphered into files.Archive with the transfer password of dataPassword. A file
// that ends early (a part of a send) is named as an incomplete download (kIncompleteDownload).
extern const char* const kIncompleteDownload;
bool DecipherReceived(const TTransferContext& c, const TTransferFiles& files, const std::string& dataPassword);
// files.Archive expanded into the receive folder as the run's backup file. False after its
// message (for an archive the archiver refused, with the archiver's reason as the details).
bool ExtractReceived(const TTransferContext& c, const TTransferFiles& files);

}  // namespace tusinparts
