#pragma once
// Transactions of one attachment. Like the system's transaction components they are created
// inactive, started and ended explicitly, and survive their attachment being reconnected; a
// transaction still active when its attachment disconnects or when it is destroyed is rolled
// back, never committed behind the caller's back.
#include <cstdint>
#include <memory>

namespace Firebird { class ITransaction; }

namespace db {

class Attachment;
namespace detail { struct TransactionState; }

enum class TransactionKind {
    ReadCommitted,  // read_committed, rec_version, nowait: the data module's default
    Snapshot,       // concurrency, nowait: the balance engines' consistent reads
};

class Transaction {
public:
    explicit Transaction(Attachment& attachment, TransactionKind kind = TransactionKind::ReadCommitted);
    // The same transaction on a further attachment: statements on `attachment` bound to this
    // object work in `spanned`'s transaction, and starting, committing or rolling back either
    // object covers every database of the group as one two-phase transaction. Both must be
    // inactive while joining; the kind is spanned's.
    Transaction(Transaction& spanned, Attachment& attachment);
    ~Transaction();
    Transaction(Transaction&&) noexcept;
    Transaction& operator=(Transaction&&) noexcept;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Throws db::Error when already active or when the attachment is not connected.
    void start();
    void commit();
    // Commits and keeps the transaction (and its open cursors) going.
    void commitRetaining();
    void rollback();
    void rollbackRetaining();
    bool isActive() const;
    TransactionKind kind() const;
    // From its next start the transaction only reads: the engine refuses any change it tries.
    // (Starts with writes allowed; for a spanning transaction every member's setting counts.)
    void setReadOnly(bool readOnly);
    bool readOnly() const;
    // Grows with every start: what was read in one run of the transaction can be told from what
    // the next run would read.
    std::uint64_t generation() const;

    // Layer internals.
    Firebird::ITransaction* handle() const;
    const std::shared_ptr<detail::TransactionState>& state() const { return m_state; }

private:
    std::shared_ptr<detail::TransactionState> m_state;
};

// The rule "start it only when inactive, and end only what you started": the guard joins a
// transaction it finds active and then leaves its end to the starter; otherwise it starts it,
// commit() commits it, and destruction without commit() rolls it back.
class TransactionGuard {
public:
    explicit TransactionGuard(Transaction& transaction);
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;

    // True when this guard started the transaction.
    bool started() const { return m_started; }
    // Commits when this guard started the transaction and it is still active; else nothing.
    void commit();
    // Rolls back when this guard started it and it is still active; else nothing.
    void rollback();

private:
    Transaction& m_transaction;
    bool m_started = false;
};

}  // namespace db
