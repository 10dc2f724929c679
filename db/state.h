#pragma once
// Internal to the database layer: the state that attachments, transactions and statements share,
// so that a transaction or statement survives its connection being closed and opened again.
#include "db/attachment.h"
#include "db/fbapi.h"
#include "db/transaction.h"

#include <cstdint>
#include <vector>

namespace db::detail {

struct TransactionState;

struct AttachmentState {
    Firebird::IAttachment* handle = nullptr;
    std::string database;
    AttachmentOptions options;
    bool remote = false;
    unsigned charsetId = 0;      // id of the connection character set
    std::uint64_t generation = 0;  // grows with every connect: statements prepare again
    std::vector<TransactionState*> transactions;

    ~AttachmentState();
    void endTransactions();
    void close();
    void requireConnected() const;
};

struct TransactionState {
    std::shared_ptr<AttachmentState> attachment;
    Firebird::ITransaction* handle = nullptr;
    TransactionKind kind = TransactionKind::ReadCommitted;
    bool readOnly = false;
    std::uint64_t attachmentGeneration = 0;
    std::uint64_t generation = 0;  // grows with every start
    // The transactions of other attachments that this one spans (itself included); empty for a
    // transaction of one database. All members hold the same handle while it is active.
    std::shared_ptr<std::vector<TransactionState*>> group;

    ~TransactionState();
    // Sets the handle of every member (nullptr: ended).
    void setHandle(Firebird::ITransaction* h);
    bool active() const { return handle != nullptr; }
    void releaseHandle(bool rollback);
};

// Marks a call into the engine on a connection while it runs inside a CancellableWork, so that
// cancelRunningStatements can reach it from another thread; inside work that was cancelled
// already it throws the cancel instead.
class RunningCall {
public:
    explicit RunningCall(Firebird::IAttachment* handle);
    ~RunningCall();
    RunningCall(const RunningCall&) = delete;
    RunningCall& operator=(const RunningCall&) = delete;

private:
    Firebird::IAttachment* m_handle = nullptr;
};

}  // namespace db::detail
