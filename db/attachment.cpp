#include "db/attachment.h"

#include "db/state.h"
#include "platform/servershare.h"
#include "platform/text.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>
#include <ibase.h>

namespace db {
namespace detail {

namespace {

// Ids of RDB$CHARACTER_SETS are fixed by the engine; 127 asks for the connection's own.
unsigned charsetIdOf(std::string_view name) {
    struct Entry { const char* name; unsigned id; };
    static const Entry known[] = {{"NONE", 0}, {"OCTETS", 1}, {"ASCII", 2}, {"UNICODE_FSS", 3},
                                  {"UTF8", 4}, {"SJIS_0208", 5}, {"EUCJ_0208", 6}};
    for (const auto& e : known)
        if (text::equalsNoCase(name, e.name)) return e.id;
    return 127;
}

void buildDpb(Xpb& dpb, const std::string& database, const AttachmentOptions& o, bool forCreate) {
    if (!o.user().empty()) dpb.string(isc_dpb_user_name, o.user());
    if (!o.password().empty()) dpb.string(isc_dpb_password, o.password());
    if (!o.charset().empty()) dpb.string(isc_dpb_lc_ctype, o.charset());
    dpb.integer(isc_dpb_sql_dialect, o.dialect());
    if (forCreate) {
        if (o.pageSize() > 0) dpb.integer(isc_dpb_page_size, o.pageSize());
        if (!o.defaultCharset().empty()) dpb.string(isc_dpb_set_db_charset, o.defaultCharset());
    }
    // A local file is always the embedded engine's: without this the client would fall back to
    // the server on localhost when the engine cannot open the file.
    // The engine takes its cache size from its configuration: isc_dpb_num_buffers can only
    // enlarge the default.
    if (!isRemoteName(database)) {
        std::string config = "Providers=Engine12";
        if (o.cacheBuffers() > 0) config += "\nDefaultDbCachePages=" + std::to_string(o.cacheBuffers());
        dpb.string(isc_dpb_config, config);
    }
}

Firebird::IAttachment* openOrCreate(const std::string& database, const AttachmentOptions& o, bool create) {
    Status st;
    Xpb dpb(Firebird::IXpbBuilder::DPB);
    buildDpb(dpb, database, o, create);
    Firebird::IProvider* provider = master()->getDispatcher();
    struct Release { Firebird::IProvider* p; ~Release() { p->release(); } } release{provider};
    KeepSignalHandlers keep;
    if (create) return provider->createDatabase(&st, database.c_str(), dpb.length(), dpb.buffer());
    return provider->attachDatabase(&st, database.c_str(), dpb.length(), dpb.buffer());
}

// The connections with a call of cancellable work in the engine right now. A handle stays valid
// while it is listed: its call runs on the thread that would close it.
std::mutex g_runningMutex;
std::vector<Firebird::IAttachment*> g_running;
// Grows with every cancel; work that began before the last one is cancelled.
std::atomic<std::uint64_t> g_cancels{0};
thread_local int t_workDepth = 0;
thread_local std::uint64_t t_workCancels = 0;

Error cancelledError() {
    return Error(gds::cancelled, -901, {"operation was cancelled"}, {gds::cancelled});
}

}  // namespace

RunningCall::RunningCall(Firebird::IAttachment* handle) {
    if (!handle || t_workDepth == 0) return;
    std::lock_guard lock(g_runningMutex);
    if (g_cancels.load() != t_workCancels) throw cancelledError();
    m_handle = handle;
    g_running.push_back(m_handle);
}

RunningCall::~RunningCall() {
    if (!m_handle) return;
    std::lock_guard lock(g_runningMutex);
    auto it = std::find(g_running.begin(), g_running.end(), m_handle);
    if (it != g_running.end()) g_running.erase(it);
}

AttachmentState::~AttachmentState() { close(); }

void AttachmentState::endTransactions() {
    for (TransactionState* t : transactions) t->releaseHandle(true);
}

void AttachmentState::close() {
    endTransactions();
    if (!handle) return;
    QuietStatus st;
    handle->detach(&st);
    if (st.failed()) handle->release();
    handle = nullptr;
}

void AttachmentState::requireConnected() const {
    if (!handle) throw Error("database is not connected: " + database);
}

}  // namespace detail

using detail::AttachmentState;

Attachment::Attachment() : m_state(std::make_shared<AttachmentState>()) {}

Attachment::Attachment(std::string database, AttachmentOptions options) : Attachment() {
    connect(std::move(database), std::move(options));
}

Attachment Attachment::create(std::string database, AttachmentOptions options) {
    Attachment a;
    auto& s = *a.m_state;
    s.database = std::move(database);
    s.options = std::move(options);
    s.remote = detail::isRemoteName(s.database);
    s.charsetId = detail::charsetIdOf(s.options.charset());
    s.handle = detail::openOrCreate(s.database, s.options, true);
    ++s.generation;
    // The engine makes every database 0660: it takes the mode of its folder's data instead.
    if (!s.remote) platform::settleDataModes(s.database);
    return a;
}

Attachment::~Attachment() {
    if (m_state) m_state->close();
}

Attachment::Attachment(Attachment&& other) noexcept
    : m_state(std::exchange(other.m_state, std::make_shared<AttachmentState>())) {}

Attachment& Attachment::operator=(Attachment&& other) noexcept {
    if (this != &other) {
        m_state->close();
        m_state = std::exchange(other.m_state, std::make_shared<AttachmentState>());
    }
    return *this;
}

void Attachment::connect(std::string database, AttachmentOptions options) {
    m_state->close();
    m_state->database = std::move(database);
    m_state->options = std::move(options);
    m_state->remote = detail::isRemoteName(m_state->database);
    m_state->charsetId = detail::charsetIdOf(m_state->options.charset());
    connect();
}

void Attachment::connect() {
    auto& s = *m_state;
    if (s.handle) return;
    if (s.database.empty()) throw Error("no database name to connect");
    s.handle = detail::openOrCreate(s.database, s.options, false);
    ++s.generation;
}

void Attachment::disconnect() { m_state->close(); }

void Attachment::dropDatabase() {
    auto& s = *m_state;
    s.requireConnected();
    s.endTransactions();
    detail::Status st;
    s.handle->dropDatabase(&st);  // releases the handle on success
    s.handle = nullptr;
}

bool Attachment::isConnected() const { return m_state->handle != nullptr; }
bool Attachment::isRemote() const { return m_state->remote; }
const std::string& Attachment::databaseName() const { return m_state->database; }
const AttachmentOptions& Attachment::options() const { return m_state->options; }
Firebird::IAttachment* Attachment::handle() const { return m_state->handle; }

void Attachment::executeImmediate(std::string_view sql) {
    m_state->requireConnected();
    std::string wire;
    try {
        wire = text::toCp932(sql);
    } catch (const text::ConversionError& e) {
        throw Error(std::string("SQL text cannot be sent in CP932: ") + e.what());
    }
    Transaction tr(*this);
    tr.start();
    detail::Status st;
    {
        detail::RunningCall running(m_state->handle);
        m_state->handle->execute(&st, tr.handle(), static_cast<unsigned>(wire.size()), wire.c_str(),
                                 static_cast<unsigned>(m_state->options.dialect()), nullptr, nullptr, nullptr, nullptr);
    }
    tr.commit();
}

std::vector<std::int64_t> Attachment::limboTransactions() {
    m_state->requireConnected();
    const unsigned char items[] = {isc_info_limbo, isc_info_end};
    // The remote protocol counts the answer in 16 bits; this holds some 4,500 transactions, and
    // a longer list is cut (isc_info_truncated) after as many as fit.
    std::vector<unsigned char> buf(32000);
    {
        detail::Status st;
        detail::RunningCall running(m_state->handle);
        m_state->handle->getInfo(&st, sizeof items, items, static_cast<unsigned>(buf.size()), buf.data());
    }
    std::vector<std::int64_t> found;
    for (const unsigned char* p = buf.data(); p + 3 <= buf.data() + buf.size();) {
        const unsigned char item = *p;
        if (item != isc_info_limbo) break;  // isc_info_end, isc_info_truncated
        const auto len = static_cast<short>(isc_portable_integer(p + 1, 2));
        if (len <= 0 || p + 3 + len > buf.data() + buf.size()) break;
        found.push_back(isc_portable_integer(p + 3, len));
        p += 3 + len;
    }
    return found;
}

bool isIoError(const Error& e) { return e.gdsCode() == gds::ioError; }

CancellableWork::CancellableWork() {
    if (detail::t_workDepth++ == 0) detail::t_workCancels = detail::g_cancels.load();
}

CancellableWork::~CancellableWork() { --detail::t_workDepth; }

void cancelRunningStatements() {
    std::lock_guard lock(detail::g_runningMutex);
    ++detail::g_cancels;
    for (Firebird::IAttachment* handle : detail::g_running) {
        // A call that ended meanwhile answers "nothing to cancel": nothing is left pending.
        detail::QuietStatus st;
        handle->cancelOperation(&st, fb_cancel_raise);
    }
}

}  // namespace db
