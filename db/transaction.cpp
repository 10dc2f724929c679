/*
 * Starts, joins and ends Firebird transactions through state objects that attachments and groups
 * refer to by raw pointer. A Transaction owns its state; joined ones share a group vector, and the
 * handle is written into every member together, so starting or ending through one member shows in
 * the others. A null handle means inactive, and ending calls check that first. The guard builds on
 * this to end only a transaction it started itself.
 */
#include "db/transaction.h"

#include "db/state.h"

#include <algorithm>
#include <ibase.h>

namespace db {
namespace detail {

// The handle goes first, while this state is still in its group, so that the other members are
// cleared too. The raw pointers are then erased from both lists, which would otherwise dangle.
TransactionState::~TransactionState() {
    releaseHandle(true);
    if (group) {
        auto& g = *group;
        g.erase(std::remove(g.begin(), g.end(), this), g.end());
    }
    if (attachment) {
        auto& list = attachment->transactions;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

void TransactionState::setHandle(Firebird::ITransaction* h) {
    if (!group) {
        handle = h;
        return;
    }
    for (TransactionState* m : *group) m->handle = h;
}

// A successful rollback already gives up the interface, so release() is called only when no
// rollback was asked for or when it failed.
void TransactionState::releaseHandle(bool rollback) {
    if (!handle) return;
    QuietStatus st;
    if (rollback) handle->rollback(&st);
    if (!rollback || st.failed()) handle->release();
    // A spanning transaction ends for every database of its group at once.
    setHandle(nullptr);
}

}  // namespace detail

Transaction::Transaction(Attachment& attachment, TransactionKind kind)
    : m_state(std::make_shared<detail::TransactionState>()) {
    m_state->attachment = attachment.state();
    m_state->kind = kind;
    m_state->attachment->transactions.push_back(m_state.get());
}

Transaction::Transaction(Transaction& spanned, Attachment& attachment)
    : m_state(std::make_shared<detail::TransactionState>()) {
    auto& base = *spanned.m_state;
    if (base.handle) throw Error("a transaction cannot be joined while it is active");
    m_state->attachment = attachment.state();
    m_state->kind = base.kind;
    // The first join creates the group holding just the base; later joins append to the same
    // shared vector. Joining B and then C to A gives A, B, C, which is also the order start()
    // uses.
    if (!base.group) base.group = std::make_shared<std::vector<detail::TransactionState*>>(1, &base);
    m_state->group = base.group;
    m_state->group->push_back(m_state.get());
    m_state->attachment->transactions.push_back(m_state.get());
}

Transaction::~Transaction() = default;
// Moving is harmless to the registered pointers, because they point at the heap state and not at
// this object.
Transaction::Transaction(Transaction&&) noexcept = default;
Transaction& Transaction::operator=(Transaction&&) noexcept = default;

namespace {
detail::TransactionState& live(const std::shared_ptr<detail::TransactionState>& s) {
    if (!s) throw Error("transaction object was moved from");
    return *s;
}
detail::TransactionState& active(const std::shared_ptr<detail::TransactionState>& s) {
    auto& t = live(s);
    if (!t.handle) throw Error("transaction is not active");
    return t;
}
}  // namespace

void Transaction::start() {
    auto& t = live(m_state);
    if (t.handle) throw Error("transaction is already active");
    std::vector<detail::TransactionState*> members = t.group ? *t.group : std::vector{&t};
    // Every member is checked before any database is touched, so a disconnected one leaves nothing
    // to undo.
    for (auto* m : members) m->attachment->requireConnected();
    // One writable member makes the whole group writable, as a single parameter block serves all
    // members.
    const bool readOnly = std::all_of(members.begin(), members.end(), [](auto* m) { return m->readOnly; });
    detail::Xpb tpb(Firebird::IXpbBuilder::TPB);
    tpb.tag(readOnly ? isc_tpb_read : isc_tpb_write);  // the builder writes the version byte itself
    if (t.kind == TransactionKind::ReadCommitted)
        tpb.tag(isc_tpb_read_committed).tag(isc_tpb_rec_version);
    else
        tpb.tag(isc_tpb_concurrency);
    tpb.tag(isc_tpb_nowait);
    detail::Status st;
    Firebird::ITransaction* h = nullptr;
    try {
        for (auto* m : members) {
            Firebird::ITransaction* one = m->attachment->handle->startTransaction(&st, tpb.length(), tpb.buffer());
            // Joined transactions commit in two phases (prepare on every database, then commit).
            h = h ? detail::master()->getDtc()->join(&st, h, one) : one;
        }
    } catch (...) {
        // Whatever was joined so far is rolled back quietly, so the first error is the one that
        // reaches the caller.
        if (h) {
            detail::QuietStatus q;
            h->rollback(&q);
            if (q.failed()) h->release();
        }
        throw;
    }
    t.setHandle(h);
    // Only start() advances the counters; the retaining calls keep the same generation.
    for (auto* m : members) {
        m->attachmentGeneration = m->attachment->generation;
        ++m->generation;
    }
}

void Transaction::commit() {
    // If the commit throws, the handle stays set and the caller, or a guard's destructor, can
    // still roll back.
    auto& t = active(m_state);
    detail::Status st;
    t.handle->commit(&st);  // releases the handle on success; on failure it stays active
    t.setHandle(nullptr);
}

void Transaction::commitRetaining() {
    auto& t = active(m_state);
    detail::Status st;
    t.handle->commitRetaining(&st);
}

void Transaction::rollback() {
    auto& t = active(m_state);
    detail::Status st;
    try {
        t.handle->rollback(&st);
    } catch (...) {
        // A failed rollback (a lost connection) still ends the transaction for us.
        t.handle->release();
        t.setHandle(nullptr);
        throw;
    }
    t.setHandle(nullptr);
}

void Transaction::rollbackRetaining() {
    auto& t = active(m_state);
    detail::Status st;
    t.handle->rollbackRetaining(&st);
}

// A moved-from object counts as inactive here and has a null handle(), whereas the getters below
// throw for it.
bool Transaction::isActive() const { return m_state && m_state->handle; }
TransactionKind Transaction::kind() const { return live(m_state).kind; }
void Transaction::setReadOnly(bool readOnly) { live(m_state).readOnly = readOnly; }
bool Transaction::readOnly() const { return live(m_state).readOnly; }
std::uint64_t Transaction::generation() const { return live(m_state).generation; }
Firebird::ITransaction* Transaction::handle() const { return m_state ? m_state->handle : nullptr; }

TransactionGuard::TransactionGuard(Transaction& transaction) : m_transaction(transaction) {
    if (!m_transaction.isActive()) {
        m_transaction.start();
        m_started = true;
    }
}

TransactionGuard::~TransactionGuard() {
    // m_started stays true after commit(), so isActive() is what prevents ending twice. Exceptions
    // are swallowed because one leaving a destructor would terminate the program.
    if (m_started && m_transaction.isActive()) {
        try {
            m_transaction.rollback();
        } catch (...) {
        }
    }
}

void TransactionGuard::commit() {
    if (m_started && m_transaction.isActive()) m_transaction.commit();
}

void TransactionGuard::rollback() {
    if (m_started && m_transaction.isActive()) m_transaction.rollback();
}

}  // namespace db
