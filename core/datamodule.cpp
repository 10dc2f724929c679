#include "core/datamodule.h"

#include "core/accrecord.h"
#include "core/dberror.h"
#include "core/longstep.h"
#include "core/replaceddatabase.h"
#include "core/sysfolders.h"
#include "db/service.h"
#include "platform/text.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

TDM* DM = nullptr;
TDataKensyouProc DataKensyouProc;

namespace {

const bool resetRegistered = [] {
    registerProcessStateReset([] { DataKensyouProc = nullptr; });
    return true;
}();

const char* const kDatConnectFailed =
    "ユーザーデータベースの接続処理に失敗しました。\rDBファイルが削除、破損 または 使用中の可能性がありますので接続パスを確認して下さい。";
const char* const kInUseFailed = "データベースの使用情報の取得に失敗しました。";

std::string orHost(const std::string& host) { return host.empty() ? SystemDef.HostName : host; }

// The message of a company connect refused because something else holds the database; empty
// when the refusal is of another kind.
std::string heldMessage(validation::Cause cause) {
    const char* head = "ユーザーデータベースの接続処理に失敗しました。\r";
    switch (cause) {
    case validation::Cause::Checking:
        return std::string(head) + "このデータは他のコンピュータまたはプログラムでデータ検証中のため使用中です。\r"
                                   "検証が終わってから再度実行して下さい。";
    case validation::Cause::InUse:
        return std::string(head) + "このデータは他のプログラムが使用中です。\r"
                                   "そのプログラムを終了してから再度実行して下さい。";
    case validation::Cause::Shutdown:
        return std::string(head) + "このデータは復元などの処理中のため使用中です。\r"
                                   "処理が終わってから再度実行して下さい。";
    default:
        return {};
    }
}

}  // namespace

TDM::TDM()
    : IBTransactionDEF(IBDatabaseDEF),
      IBTransactionDAT(IBDatabaseDAT),
      IBTransactionDATSS(IBDatabaseDAT, db::TransactionKind::Snapshot),
      IBTransFileMan(IBFileMan),
      IBQSysDefGet(IBTransactionDEF),
      IBQSysDefPut(IBTransactionDEF),
      QueryDef(IBTransactionDEF),
      IBSQLDEF(IBTransactionDEF),
      IBQACC1(IBTransactionDAT),
      IBQACC2(IBTransactionDAT),
      IBQueryFileMan(IBTransFileMan),
      IBSQLFileMan(IBTransFileMan) {}

TDM::~TDM() {
    if (DM == this) DM = nullptr;
}

db::AttachmentOptions TDM::connectionOptions() {
    // The tool reads each data set through once (a trial balance, the journal counts); a bounded
    // cache of the embedded engine keeps memory in check as the company grows, and the system's
    // file cache still holds the pages. The engine only fills the buffers it reads into, so the
    // cache follows what is read: a small data set costs no more than its pages. 1,536 pages of
    // 16 KiB (24 MiB a database, 32 by default) is the least; a large company's database gets
    // more once it is open (companyCachePages).
    return db::AttachmentOptions()
        .setDialect(3)
        .setUser(SystemDef.DbUser)
        .setPassword(SystemDef.DbPassword)
        .setCharset("SJIS_0208")
        .setCacheBuffers(kCompanyCacheLeast);
}

int TDM::companyCachePages(db::Attachment& company) {
    // The trial balance reads each account's period totals, which lie scattered over the whole
    // table: a cache short of that table's pages reads most of them again (at 4,000 accounts,
    // 143,000 reads with 1,536 pages, 3,500 with 3,072). The table holds about ten rows for each
    // account and sub-account and about 195 rows to a page; the other pages the export reads take
    // about 900 more. The chart's counts are cheap: the export reads both tables anyway.
    std::int64_t items = 0;
    try {
        db::Transaction tr(company);
        db::TransactionGuard guard(tr);
        db::Statement q(tr, "SELECT (SELECT COUNT(*) FROM KAMOKUMST) + (SELECT COUNT(*) FROM HOJOMST) FROM RDB$DATABASE");
        q.execute();
        if (q.fetch()) items = q.field(0).asInt64();
        q.close();
        guard.commit();
    } catch (const std::exception&) {
        // Not a company database the counts can be read from: what comes next reports it.
        return kCompanyCacheLeast;
    }
    return static_cast<int>(std::clamp<std::int64_t>(900 + items / 20, kCompanyCacheLeast, kCompanyCacheMost));
}

std::string TDM::DatabaseName(const std::string& host, const std::string& folder, const std::string& fileName) {
    if (ConnectMode != 0 && host != "127.0.0.1") return host + ":" + folder + "/" + fileName;
    return folder + "/" + fileName;
}

TDM::ScopedDefConnection::ScopedDefConnection(TDM& dm) : m_dm(dm) {
    if (dm.IBDatabaseDEF.isConnected()) {
        m_connected = true;
        return;
    }
    m_connected = dm.fnAccDefConnected(SystemDef.HostName, true);
    m_opened = m_connected;
}

TDM::ScopedDefConnection::~ScopedDefConnection() {
    if (m_opened) m_dm.IBDatabaseDEF.disconnect();
}

bool TDM::fnAccDefConnected(const std::string& host, bool showErrors) {
    const std::string h = orHost(host);
    if (IBDatabaseDEF.isConnected()) return true;
    const char* message = "システムデータベースの接続処理に失敗しました。";
    try {
        IBDatabaseDEF.connect(DatabaseName(h, SystemDef.SysDir, DataDefFile), connectionOptions());
        if (!m_signOnMark.empty()) applySignOnMark();
        return IBDatabaseDEF.isConnected();
    } catch (const db::Error& e) {
        if (!showErrors) throw;
        HandleDbError(e, "TDM.fnAccDefConnected", message);
    } catch (const std::exception& e) {
        if (!showErrors) throw;
        ShowDetailMsg(message, e.what(), ui::MsgKind::Error);
    }
    return false;
}

bool TDM::fnFileManConnected(const std::string& host) {
    if (!FExist(SystemDef.SysDir + "/vqfileman.fdb", ConnectMode)) return false;
    const std::string h = orHost(host);
    if (IBFileMan.isConnected()) return true;
    try {
        IBFileMan.connect(DatabaseName(h, SystemDef.SysDir, "vqfileman.fdb"), connectionOptions());
        return IBFileMan.isConnected();
    } catch (const std::exception&) {
        return false;
    }
}

bool TDM::fnAccDatConnected(const std::string& host, const std::string& folder, bool writeInfo) {
    const std::string h = orHost(host);
    const std::string f = folder.empty() ? SystemDef.DataDir : folder;
    IBDatabaseDAT.disconnect();
    m_datRefusal = validation::Cause::None;
    // What a killed replacement of the local database left is put right before it is opened.
    if (ConnectMode == 0) PutRightLeftReplacement(f);
    try {
        const std::string name = DatabaseName(h, f, DataFile);
        IBDatabaseDAT.connect(name, connectionOptions());
        // The embedded engine's cache is set when the file is opened: a large company opens again
        // with the cache it needs. Through the server, the server's own setting holds. The count
        // that decides it reads the whole chart, a while on a large company: it runs off the
        // user-interface thread (core/longstep.h) on a connection of its own, beside this one in
        // the file this process has open already.
        if (ConnectMode == 0) {
            const db::AttachmentOptions options = connectionOptions();
            int pages = kCompanyCacheLeast;
            longstep::run([&] {
                try {
                    db::Attachment company(name, options);
                    pages = companyCachePages(company);
                } catch (const std::exception&) {
                    // The company is open: it keeps the least cache, as when its counts cannot be read.
                }
            });
            if (pages > kCompanyCacheLeast) {
                IBDatabaseDAT.disconnect();
                longstep::keepAnswering();
                IBDatabaseDAT.connect(name, connectionOptions().setCacheBuffers(pages));
            }
        }
        if (writeInfo && m_writeBack) m_writeBack->dataSetConnected(f, ConnectMode == 0);
        // A partial backup that a killed save left beside the data goes when the data set is opened.
        if (writeInfo && (ConnectMode == 0 || h == "127.0.0.1")) RemoveLeftBackupTemp(f);
        return IBDatabaseDAT.isConnected();
    } catch (const db::Error& e) {
        // The result says whether the database is connected: a failed write-back releases it.
        IBDatabaseDAT.disconnect();
        // Held by a check or another program: in use, not damaged. It says what holds it, and
        // starts no check of its own, which would only hold the database from the other.
        m_datRefusal = validation::causeOf(e);
        const std::string held = heldMessage(m_datRefusal);
        HandleDbError(e, "TDM.fnAccDatConnected", held.empty() ? kDatConnectFailed : held);
        // An I/O error means no database could be opened, so there is nothing to validate.
        if (held.empty() && e.gdsCode() != db::gds::ioError) DataKensyou(h, f, false, true);
    } catch (const std::exception& e) {
        IBDatabaseDAT.disconnect();
        ShowDetailMsg(kDatConnectFailed, e.what(), ui::MsgKind::Error);
    }
    return false;
}

bool TDM::fnAccDatDisconnected(const std::string& folder, bool writeInfo, bool updateList) {
    const std::string f = folder.empty() ? SystemDef.DataDir : folder;
    const bool list = updateList && AppType != 1;  // the e-book application never updates the list
    if ((writeInfo || list) && m_writeBack) {
        // The release goes ahead whatever the write-back met; its failure is logged.
        try {
            m_writeBack->dataSetReleasing(f, writeInfo && ConnectMode == 0, list);
        } catch (const db::Error& e) {
            HandleDbError(e, "TDM.fnAccDatDisconnected", "");
        } catch (const std::exception& e) {
            std::cerr << "TDM.fnAccDatDisconnected: " << e.what() << '\n';
        }
    }
    // The next connect sets name and parameters afresh.
    IBDatabaseDAT.disconnect();
    return true;
}

void TDM::fnAccDatConnectFailed(const std::string& folder) {
    const std::string f = folder.empty() ? SystemDef.DataDir : folder;
    IBDatabaseDAT.disconnect();
    if (!m_writeBack) return;
    try {
        m_writeBack->dataSetConnectFailed(f, ConnectMode == 0);
    } catch (const std::exception& e) {
        std::cerr << "TDM.fnAccDatConnectFailed: " << e.what() << '\n';
    }
}

bool TDM::AccDatInConnection(int kind, const std::string& host, bool keepConnected, const std::string& folder) {
    const std::string h = orHost(host);
    if (text::trim(folder).empty()) return false;
    // Short form first, then lower case: on a file system that tells cases apart a lower-cased
    // path may not exist at all. A path whose short form cannot be had is compared as it is.
    auto comparable = [this](const std::string& name) {
        std::string shortName = GetShortFileName(name, ConnectMode);
        if (shortName.empty()) {
            // Without the server's word: the path resolved here (links, "." and ".."), as the
            // server resolves the names of its attachments; where the files lie on this computer
            // that is the server's own view.
            std::error_code ec;
            const fs::path resolved = fs::weakly_canonical(fs::path(name), ec);
            if (!ec) shortName = resolved.string();
        }
        return text::asciiLower(shortName.empty() ? name : shortName);
    };
    const std::string target = comparable(folder + "/" + (kind == 0 ? DataDefFile : DataFile));

    db::Attachment& own = kind == 0 ? IBDatabaseDEF : IBDatabaseDAT;
    const bool wasConnected = own.isConnected();
    bool result = false;
    try {
        if (!keepConnected && wasConnected) own.disconnect();
        const bool remote = ConnectMode != 0 && h != "127.0.0.1";
        db::Service service(remote ? h : std::string(), SystemDef.DbUser, SystemDef.DbPassword);
        const std::vector<std::string> names = service.attachedDatabases();
        for (const auto& name : names) {
            if (comparable(name) == target) {
                result = true;
                break;
            }
        }
    } catch (const db::Error& e) {
        HandleDbError(e, "TDM.AccDatInConnection", kInUseFailed);
    } catch (const std::exception& e) {
        ShowDetailMsg(kInUseFailed, e.what(), ui::MsgKind::Error);
    }
    if (!keepConnected && wasConnected && !own.isConnected()) {
        try {
            own.connect();
            if (kind == 0 && !m_signOnMark.empty()) applySignOnMark();
        } catch (const db::Error& e) {
            HandleDbError(e, "TDM.AccDatInConnection", kInUseFailed);
        }
    }
    return result;
}

bool TDM::AccDatDropDatabase(const std::string& host, const std::string& folder) {
    const std::string h = orHost(host);
    if (folder.empty()) return false;
    const char* message = "ユーザーデータベースの削除処理に失敗しました。\r接続パスを確認して下さい。";
    // Always through the server in the server modes, 127.0.0.1 included.
    const std::string name = ConnectMode != 0 ? h + ":" + folder + "/" + DataFile : folder + "/" + DataFile;
    try {
        db::Attachment a(name, connectionOptions());
        a.dropDatabase();
        return true;
    } catch (const db::Error& e) {
        HandleDbError(e, "TDM.AccDatDropDatabase", message);
    } catch (const std::exception& e) {
        ShowDetailMsg(message, e.what(), ui::MsgKind::Error);
    }
    return false;
}

std::string TDM::GetShortFileName(const std::string& path, int mode) {
    if (mode == 0) {
        try {
            return GetShortPathText(path);
        } catch (const std::exception&) {
            return path;
        }
    }
    if (mode == 1 || mode == 2) return ServerLongToShortFileName(path);
    return {};
}

int TDM::DataKensyou(const std::string& host, const std::string& folder, bool force, bool silent) {
    if (!force && SystemDef.DataCheckMode != 1) return 1;
    if (DataKensyouProc) return DataKensyouProc(host, folder, silent);
    return 1;
}

bool TDM::IsCloudShareUse(bool ownAppOnly) const {
    if (OemType != 0) return false;
    bool use = (AppType == 0 || AppType == 2) && ConnectMode != 2;
    if (ownAppOnly && AppType == 2) use = false;
    return use;
}
