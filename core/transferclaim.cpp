#include "core/transferclaim.h"

#include "core/accrecord.h"
#include "core/backuprestorethread.h"
#include "core/datamodule.h"
#include "db/error.h"
#include "db/statement.h"
#include "db/transaction.h"

#include <exception>
#include <vector>

namespace {

constexpr const char* kClaimLead = "VQR_";
constexpr std::size_t kMostClaims = 1000;  // what one clean-up looks at

// The operator key and tag of a claim row's id; false for an id that no claim of ours has.
bool parseClaim(const std::string& id, std::int32_t& opKey, std::string& tag) {
    const std::string lead = kClaimLead;
    if (id.rfind(lead, 0) != 0) return false;
    const std::size_t underscore = id.find('_', lead.size());
    if (underscore == std::string::npos || underscore == lead.size() || underscore - lead.size() > 9) return false;
    std::int64_t key = 0;
    for (std::size_t i = lead.size(); i < underscore; ++i) {
        if (id[i] < '0' || id[i] > '9') return false;
        key = key * 10 + (id[i] - '0');
    }
    tag = id.substr(underscore + 1);
    if (tag.size() != 16 || tag.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
    opKey = static_cast<std::int32_t>(key);
    return true;
}

void deleteRow(db::Transaction& tr, const std::string& id, std::uint64_t* affected = nullptr) {
    db::Statement q(tr, "DELETE FROM FILETRANS WHERE CONTENT_ID=:CONTENT_ID");
    q.setString("CONTENT_ID", id);
    q.execute();
    if (affected) *affected = q.rowsAffected();
}

}  // namespace

std::string TransferClaimId(std::int32_t opKey, const std::string& tag) {
    return kClaimLead + std::to_string(opKey) + "_" + tag;
}

TransferClaim::TransferClaim(std::int32_t opKey) {
    // A clean-up may take a claim in the moment between its commit and its lock: a new one then.
    for (int attempt = 0; attempt < 3 && !m_held; ++attempt) {
        m_tag = NewTransferTag();
        m_id = TransferClaimId(opKey, m_tag);
        try {
            {
                db::Transaction made(DM->IBFileMan);
                made.start();
                db::Statement q(made, "INSERT INTO FILETRANS (CONTENT_ID) VALUES (:CONTENT_ID)");
                q.setString("CONTENT_ID", m_id);
                q.execute();
                made.commit();
            }
            m_hold = std::make_unique<db::Transaction>(DM->IBFileMan);
            m_hold->start();
            db::Statement lock(*m_hold, "UPDATE FILETRANS SET CREATED=CREATED WHERE CONTENT_ID=:CONTENT_ID");
            lock.setString("CONTENT_ID", m_id);
            lock.execute();
            m_held = lock.rowsAffected() == 1;
            if (!m_held) m_hold->rollback();
        } catch (const std::exception&) {
            if (m_hold && m_hold->isActive()) m_hold->rollback();
            m_held = false;
        }
    }
}

TransferClaim::~TransferClaim() {
    if (!m_held) return;
    try {
        deleteRow(*m_hold, m_id);
        m_hold->commit();
    } catch (const std::exception&) {
        // The claim stays, unlocked: the next transfer takes it away.
        try {
            if (m_hold->isActive()) m_hold->rollback();
        } catch (const std::exception&) {
        }
    }
}

int RemoveLeftTransfers(const std::string& serverDir) {
    std::vector<std::string> claims;
    try {
        db::Transaction scan(DM->IBFileMan);
        scan.start();
        db::Statement q(scan, "SELECT CONTENT_ID FROM FILETRANS WHERE CONTENT_ID STARTING WITH :LEAD");
        q.setString("LEAD", kClaimLead);
        q.execute();
        while (claims.size() < kMostClaims && q.fetch()) claims.push_back(q.field("CONTENT_ID").asStringTrimmed());
        q.close();
        scan.commit();
    } catch (const std::exception&) {
        return 0;
    }
    int removed = 0;
    for (const std::string& id : claims) {
        std::int32_t opKey = 0;
        std::string tag;
        if (!parseClaim(id, opKey, tag)) continue;
        try {
            db::Transaction tr(DM->IBFileMan);
            tr.start();
            // Without waiting: a claim that a running transfer holds refuses the delete.
            std::uint64_t taken = 0;
            try {
                deleteRow(tr, id, &taken);
            } catch (const db::Error&) {
                tr.rollback();
                continue;
            }
            if (taken != 1) {
                tr.rollback();
                continue;
            }
            // The claim is this clean-up's until its commit: the work file first, then the rows.
            // Without the server's work folder the file cannot be named: the claim stays.
            const std::string file = TransferServerFile(serverDir, opKey, tag);
            if (serverDir.empty() || (DM->FExist(file, ConnectMode) && !DM->FDel(file, ConnectMode, false))) {
                tr.rollback();
                continue;
            }
            deleteRow(tr, TransferContentId(opKey, tag));
            tr.commit();
            ++removed;
        } catch (const std::exception&) {
        }
    }
    return removed;
}
