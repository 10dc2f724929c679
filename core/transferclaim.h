#pragma once
// The claim of one transfer through the file-manager database (a save or a restore in the server
// modes). A transfer makes a work file on the server ("vqacc.<key>.<tag>", a whole backup of the
// company) and a row of FILETRANS ("VQZ_<key>_<tag>"); a transfer that is killed, or whose
// computer goes down, leaves both. So before it makes either, the transfer commits a claim row
// "VQR_<key>_<tag>" and keeps it locked by a transaction of its own for as long as it runs. A
// claim whose lock nobody holds (the server rolls back the transaction of a connection that is
// gone) names what a transfer that no longer runs left: the next transfer removes it, from any
// computer, and never what a running transfer holds.
#include <cstdint>
#include <memory>
#include <string>

namespace db {
class Transaction;
}

std::string TransferClaimId(std::int32_t opKey, const std::string& tag);

// The claim on DM's file-manager connection, which must be connected and stay connected while
// the claim lives: a fresh tag (NewTransferTag) claimed and held. When the claim cannot be made
// (the database refuses it) the transfer goes unclaimed, as before: held() is false.
class TransferClaim {
public:
    explicit TransferClaim(std::int32_t opKey);
    // The transfer is over: its claim goes.
    ~TransferClaim();
    TransferClaim(const TransferClaim&) = delete;
    TransferClaim& operator=(const TransferClaim&) = delete;
    const std::string& tag() const { return m_tag; }
    bool held() const { return m_held; }

private:
    std::string m_id, m_tag;
    std::unique_ptr<db::Transaction> m_hold;
    bool m_held = false;
};

// Removes what transfers that no longer run left (on DM's file-manager connection): for each
// claim that no transfer holds, its work file in serverDir (through the server's file procedures,
// in the current ConnectMode), its row, and the claim itself. Failures leave the claim for the
// next transfer. The number of claims removed.
int RemoveLeftTransfers(const std::string& serverDir);
