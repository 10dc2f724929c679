/*
 * Carries data between a received database and the company database in one run and logs the
 * outcome. With ImportKind 0 the company's dictionaries and settings go into the received
 * database, whose file then replaces the company's; otherwise sub-accounts, balances and journals
 * go into the company database. Run checks access and connects, RunImport takes the steps inside
 * two transactions, and FinishTransaction settles them. The steps share ResultCode, recomputed
 * from the log at each new entry: once it is negative, the remaining steps are skipped and the run
 * is rolled back. Files are exchanged after both connections are closed.
 */
#include "cashbook/cashbookimport.h"

#include "core/accinf.h"
#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/longstep.h"
#include "core/replaceddatabase.h"
#include "core/systemdef.h"
#include "platform/text.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A folder of this step only, readable by this user only, removed with what it holds.
class PrivateFolder {
public:
    // mkdtemp creates the folder and replaces the six X in the buffer with a unique ending, so
    // pattern holds the real path afterwards and two runs get different folders. An error from
    // create_directories is dropped because mkdtemp then fails and reports it.
    explicit PrivateFolder(const std::string& parent) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        std::string pattern = parent + "/jisyo-XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("作業フォルダが作成できません: " + parent);
        m_path = pattern;
        ::chmod(m_path.c_str(), 0700);
    }
    // The error_code form of remove_all reports failures without a filesystem exception, which
    // matters when the destructor runs while another exception is unwinding.
    ~PrivateFolder() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    // With two copies, the first one destroyed would delete the folder under the other.
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    fs::path path() const { return m_path; }

private:
    std::string m_path;
};

std::string cause(const std::exception& e) { return std::string("原因: ") + e.what(); }

// Compares two files byte by byte, after the cheap test of their sizes. A missing file, a file
// that cannot be opened or a read error gives false, so doubt counts as a difference.
bool sameLocalFiles(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (!fs::is_regular_file(a, ec) || !fs::is_regular_file(b, ec)) return false;
    if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    char ba[65536], bb[65536];
    while (fa && fb) {
        fa.read(ba, sizeof ba);
        fb.read(bb, sizeof bb);
        // The short last block is compared before its end-of-file state stops the loop: a file of
        // 100000 bytes is checked as 65536 and then 34464 bytes.
        if (fa.gcount() != fb.gcount() || !std::equal(ba, ba + fa.gcount(), bb)) return false;
    }
    // Both streams must have stopped at the end of the file; one stopped by a read error has no
    // eof set and fails here.
    return fa.eof() && fb.eof();
}

}  // namespace

// Builds the file operations that ReplaceCompanyDatabase works with. ConnectMode is read at each
// call, not when the set is built, so a later change of mode takes effect. Mode 0 works on local
// files directly where that helps.
TReplaceFileOps DefaultReplaceFileOps() {
    TReplaceFileOps ops;
    ops.exists = [](const std::string& p) { return DM->FExist(p, ConnectMode); };
    ops.move = [](const std::string& a, const std::string& b) { return DM->FMove(a, b, ConnectMode); };
    ops.copy = [](const std::string& a, const std::string& b) { return DM->FCopy(a, b, ConnectMode); };
    ops.remove = [](const std::string& p) { return DM->FDel(p, ConnectMode, false); };
    ops.keep = [](const std::string& file, const std::string& backup) {
        if (ConnectMode != 0) return DM->FCopy(file, backup, ConnectMode);
        // A second name of the same file costs nothing; a file system without links gets a copy.
        std::error_code ec;
        // A link cannot be created over an existing name, so an old backup goes first. After the
        // later rename over the company's file name, the link still leads to the previous
        // contents.
        fs::remove(backup, ec);
        fs::create_hard_link(file, backup, ec);
        return !ec || DM->FCopy(file, backup, ConnectMode);
    };
    ops.same = [](const std::string& source, const std::string& target) {
        // The server's files can only be asked whether they exist.
        if (ConnectMode != 0) return DM->FExist(target, ConnectMode);
        return sameLocalFiles(source, target);
    };
    return ops;
}

// The company transaction runs on the connection held by DM, so DM must exist before an import is
// created. The writer and the facility list are bound to that transaction and share its commit or
// rollback.
TCashBookImport::TCashBookImport()
    : m_receiveTx(m_receiveDb), m_companyTx(DM->IBDatabaseDAT) {
    Current.Name = "CashBookLoader";
    FileOps = DefaultReplaceFileOps();
    m_writer.SetTransaction(&m_companyTx);
    m_sitenList.SetTransaction(m_companyTx);
}

// Closes the received database alone; the company connection belongs to DM and outlives this
// object.
TCashBookImport::~TCashBookImport() { m_receiveDb.disconnect(); }

// Stores the path and opens nothing; Run checks that it names a regular file and connects.
void TCashBookImport::SetReceiveDatabase(const std::string& path) {
    ReceivePath = path;
}

// Recomputes the code from the whole log at each call, so it also picks up entries added since the
// last one.
std::int32_t TCashBookImport::GetResultCode() {
    ResultCode = MorvaneResultCode(Log);
    return ResultCode;
}

// Appends a copy of Current without its Name. The entry is in Log before OnEntry runs, so a
// listener can find it by index, but ResultCode is refreshed after the callback and still has its
// earlier value inside it.
void TCashBookImport::AddLogEntry() {
    TMorvaneSyoriInfo e = Current;
    e.Name.clear();
    Log.push_back(e);
    if (OnEntry) OnEntry(e);
    GetResultCode();
}

// Logs through Current, so the previous contents of its kind, code and text are overwritten.
void TCashBookImport::entry(std::uint8_t kind, std::int32_t code, const std::string& text) {
    Current.Kind = kind;
    Current.Code = code;
    Current.Text = text;
    AddLogEntry();
}

void TCashBookImport::label(const std::string& text) {
    if (OnLabel) OnLabel(text);
}

void TCashBookImport::step() {
    if (OnStep) OnStep();
    longstep::keepAnswering();
}

// Performs the complete import and returns the result code: negative for failure, positive for
// success, 0 when RunImport had nothing to do. Failures before RunImport are logged and returned
// the same way, without an exception.
std::int32_t TCashBookImport::Run() {
    const std::string host = SystemDef.HostName;
    const std::string folder = SystemDef.DataDir;
    bool go = true;
    // The run's statements use the connections of this thread: the window answers between them.
    longstep::keepAnswering();
    if (DM->AccDatInConnection(1, host, false, folder)) {
        entry(3, -100,
              "現在、他のユーザーがデータを使用中です。他のユーザーがデータを使用している間は現金出納帳の取り込みは行えません。");
        go = false;
    }
    if (go) {
        try {
            std::error_code ec;
            // The text of this exception reaches nobody: the handler below logs one fixed message,
            // whichever of the two connections failed.
            if (ReceivePath.empty() || !fs::is_regular_file(ReceivePath, ec))
                throw std::runtime_error("no received database");
            longstep::keepAnswering();
            m_receiveDb.connect(ReceivePath, db::AttachmentOptions()
                                                 .setUser(SystemDef.DbUser)
                                                 .setPassword(SystemDef.DbPassword)
                                                 .setCharset("SJIS_0208"));
            longstep::keepAnswering();
            if (!DM->IBDatabaseDAT.isConnected() && !DM->fnAccDatConnected(host, folder, false))
                throw std::runtime_error("company database not connected");
        } catch (const std::exception&) {
            m_receiveDb.disconnect();
            entry(3, -100, "会計データの接続に失敗しました。");
            go = false;
        }
    }
    if (go) RunImport();
    longstep::keepAnswering();
    // RunImport normally leaves both databases disconnected. The rest of the program expects the
    // company connection, and with ImportKind 0 this connect opens the file that has just been put
    // in place.
    if (!DM->IBDatabaseDAT.isConnected()) DM->fnAccDatConnected(host, folder, false);
    longstep::keepAnswering();
    // A successful run may have changed the company's settings, so the account information held in
    // memory is read again.
    if (ResultCode > 0 && DM->IBDatabaseDAT.isConnected()) DM->fnGetAccInfo();
    return ResultCode;
}

// Resets the state of the previous run. Log is emptied before OnClear, so the listener already
// sees an empty log; Current.Name is kept.
void TCashBookImport::ClearRun() {
    ResultCode = 0;
    Current.Kind = 0;
    Current.Code = 0;
    Current.Text.clear();
    Log.clear();
    if (OnClear) OnClear();
    label("準備中です…");
}

void TCashBookImport::FinishTransaction(bool commit) {
    label(commit ? "データ確定中です…" : "データ廃棄中です…");
    longstep::keepAnswering();
    // The read side ends first, so that the written side's own commit is the last step and
    // decides alone: a kill before it leaves none of the run, after it all of it.
    db::Transaction& written = writtenTransaction();
    // With ImportKind 0 the received side is written and the company transaction is the one rolled
    // back first; with ImportKind 1 it is the other way round.
    db::Transaction& read = &written == &m_receiveTx ? m_companyTx : m_receiveTx;
    // Only what the run started: a received transaction found active stays as it was.
    auto mayEnd = [&](db::Transaction& tr) {
        // The isActive test also makes a second call possible: if the commit throws, RunImport
        // calls again with false, and the read side, already ended, is skipped.
        return tr.isActive() && (&tr == &m_receiveTx ? !ReceiveTxActive : m_companyTxStarted);
    };
    if (mayEnd(read)) read.rollback();
    if (mayEnd(written)) {
        if (commit)
            written.commit();
        else
            written.rollback();
    }
    step();
}

// The single place that decides which side is written. RunImport derives the read-only settings
// from it and FinishTransaction the commit, so the two cannot disagree as long as ImportKind stays
// unchanged during the run.
db::Transaction& TCashBookImport::writtenTransaction() { return ImportKind == 0 ? m_receiveTx : m_companyTx; }

// Called after the transactions have been settled. The company's file can be exchanged only when
// neither database is still attached here.
void TCashBookImport::disconnectBoth() {
    m_receiveDb.disconnect();
    longstep::keepAnswering();
    DM->IBDatabaseDAT.disconnect();
    longstep::keepAnswering();
}

// Runs the steps in order and turns their outcome into a commit or a rollback. Failures end up in
// the log and in ResultCode, not in an exception from a step, which is caught here.
void TCashBookImport::RunImport() {
    ClearRun();
    // Leaves an empty log and a ResultCode of 0.
    if (Source == 0 && ImportKind == 0) return;
    try {
        // Each run writes into one of the two databases only: the company when it imports, the
        // received database when that is to replace the company. The other is read in a read-only
        // transaction of its own. So no commit spans both (a two-phase commit killed between its
        // phases leaves a transaction in limbo, whose records nobody can read until it is
        // resolved by hand), and the engine refuses any change to the side that must stay as it is.
        db::Transaction& written = writtenTransaction();
        // The access mode applies when a transaction starts, so both are set before the start
        // calls below.
        m_receiveTx.setReadOnly(&written != &m_receiveTx);
        m_companyTx.setReadOnly(&written != &m_companyTx);
        // Remembers whether someone else had already started the transaction; FinishTransaction
        // then leaves it open.
        ReceiveTxActive = m_receiveTx.isActive() ? 1 : 0;
        if (!ReceiveTxActive) m_receiveTx.start();
        m_companyTxStarted = !m_companyTx.isActive();
        if (m_companyTxStarted) m_companyTx.start();

        m_sitenList.ListKinds = TSitenList::Facilities;
        // Loaded inside the company transaction and before the steps, because LoadSubAccounts
        // takes the code for new sub-accounts from this list.
        m_sitenList.Execute(-1);
        step();

        // The return value is not needed: a failed check has logged a negative entry, and the
        // ResultCode tests below then skip the steps.
        CheckReceivedData();
        step();

        if (ImportKind == 0) {
            // Tested before each step, since a step can log an error and return normally instead
            // of throwing.
            if (ResultCode >= 0) {
                label("現金仕訳の整合中です…");
                CleanReceivedJournals();
                step();
            }
            if (ResultCode >= 0) {
                label("摘要／取引先辞書の移行中です…");
                MoveDictionaries();
                step();
            }
            if (ResultCode >= 0) {
                label("データリスト名称の移行中です…");
                MoveDataListName();
                step();
            }
        } else {
            if (ResultCode >= 0) {
                label("科目体系の整合チェック中です…");
                if (!CheckAccountSystem()) {
                    // This path ends without a summary entry, because the check has already logged
                    // its own closing message with code -103.
                    FinishTransaction(false);
                    disconnectBoth();
                    return;
                }
            }
            if (ResultCode >= 0) {
                label("補助科目の移行中です…");
                LoadSubAccounts();
                step();
            }
            if (ResultCode >= 0) {
                label("開始残高の移行中です…");
                LoadOpeningBalances();
                step();
            }
            if (ResultCode >= 0) {
                label("現金仕訳の移行中です…");
                LoadCashJournals();
                step();
            }
            if (ResultCode >= 0 && Source == 0) {
                label("現金残高の比較中です…");
                CompareCashBalance();
            }
        }
        if (ResultCode < 0) {
            FinishTransaction(false);
        } else {
            label("データ整合中です…");
            // Still inside the transaction, so this clearing is committed or lost together with
            // the steps before it.
            ClearReceivedSettings();
            step();
            FinishTransaction(true);
        }
        // Built after the transaction has ended, so success is logged only once the commit has
        // returned.
        Current = MakeSummary();
        AddLogEntry();
    } catch (const std::exception&) {
        // The step has logged its own entry; both databases are discarded together.
        try {
            // A rollback that fails as well is swallowed, so the disconnect below still takes
            // place.
            FinishTransaction(false);
        } catch (...) {
        }
    }
    disconnectBoth();
    // Must follow the disconnect: the received file is complete and closed only then, and the
    // company's file is no longer held open from here.
    if (ResultCode > 0 && ImportKind == 0) ReplaceCompanyDatabase();
}

bool TCashBookImport::CheckReceivedData() { return CheckDataVersion(); }

// Applies to ImportKind 1 and passes for other kinds. The descending order makes the first row the
// newest version; an empty table counts as 0.0.0.
bool TCashBookImport::CheckDataVersion() {
    const std::int32_t minMajor = CashBookMinVersion[0], minMinor = CashBookMinVersion[1],
                       minRelease = CashBookMinVersion[2];
    if (ImportKind != 1) return true;
    std::int32_t major = 0, minor = 0, release = 0;
    {
        db::Statement q(m_receiveTx, "SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION\nORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC");
        q.execute();
        if (q.fetch()) {
            major = q.field("MAJOR").asInt();
            minor = q.field("MINOR1").asInt();
            release = q.field("MINOR2").asInt();
        }
    }
    // The parts are compared from left to right. Against a minimum of 5.2.3, version 5.3.0 passes
    // on its second number, 5.2.3 passes as equal, and 5.2.2 fails.
    const bool ok = major > minMajor || (major == minMajor && minor > minMinor) ||
                    (major == minMajor && minor == minMinor && release >= minRelease);
    if (ok) return true;
    char head[160];
    std::snprintf(head, sizeof head, "受信したデータバージョンがVer%d.%d.%dに達していません。", minMajor, minMinor, minRelease);
    entry(3, -100,
          std::string(head) + (Source == 0 ? "顧問先へ「ゼルマー現金出納帳」のプログラム更新を行うように連絡して下さい。"
                                           : "送信元へ「ゼルマー財務」のプログラム更新を行うように連絡して下さい。"));
    return false;
}

// Translates the group of certain accounts from received data older than version 6, so that it can
// match the company's. With OemType 0, DATATYPE 2 and CODETYPE 3, account 5601 becomes group 5685;
// with CODETYPE 2 it keeps its group. RecvMajor must have been read before the call.
std::string TCashBookImport::MapOldGroupCode(const std::string& group, const std::string& kcode) const {
    if (RecvMajor >= 6) return group;
    const int type = AccInf.DATATYPE, codeType = AccInf.CODETYPE;
    if (OemType == 0) {
        if ((type == 1 || (type == 2 && (codeType == 1 || codeType == 3))) && kcode == "5601") return "5685";
    } else if (OemType == 1 || OemType == 2) {
        if ((type == 1 || (type == 2 && codeType == 1)) && (kcode == "52100" || kcode == "52200" || kcode == "52300"))
            return "5685";
    }
    return group;
}

// Compares the received settings and accounts with the company's. A difference is logged and the
// comparison goes on, so one run shows the user the full list. The result is false as soon as the
// log has a negative code; a warning alone lets the import continue. A database error is logged
// and thrown on.
bool TCashBookImport::CheckAccountSystem() {
    try {
        std::string compSiten = "本・支店管理を行わない", recvSiten = compSiten;
        std::string compBumon = "部門管理を行わない", recvBumon = compBumon;
        {
            db::Statement q(m_receiveTx, "SELECT SITEN,BUMON FROM ACCDEF1\nWHERE REC=1");
            q.execute();
            if (q.fetch()) {
                const int siten = q.field("SITEN").asInt(), bumon = q.field("BUMON").asInt();
                if (siten != AccInf.SITEN) {
                    // The texts start as "not managed" and are replaced only for a value of 1, so
                    // both sides of the message show their own setting.
                    if (AccInf.SITEN == 1) compSiten = "本・支店管理を行う";
                    if (siten == 1) recvSiten = "本・支店管理を行う";
                    entry(3, -106, "(使用データ:" + compSiten + " ≠ 受信データ:" + recvSiten +
                                       ") 受信データの本・支店管理区分の設定内容に違いがありました。");
                }
                if (bumon != AccInf.BUMON) {
                    auto lbl = [](int b, const std::string& def) {
                        return b == 1 ? std::string("部門管理を行う[損益]") : b == 2 ? std::string("部門管理を行う[全科目]") : def;
                    };
                    compBumon = lbl(AccInf.BUMON, compBumon);
                    recvBumon = lbl(bumon, recvBumon);
                    entry(3, -107, "(使用データ:" + compBumon + " ≠ 受信データ:" + recvBumon +
                                       ") 受信データの部門管理区分の設定内容に違いがありました。");
                }
            }
        }
        {
            db::Statement q(m_receiveTx, "SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION\nORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC");
            q.execute();
            // Read before the accounts, because MapOldGroupCode depends on RecvMajor, as does
            // receivedOpeningSelect in a later step. Without a row the version is 0.0.0 and is
            // treated as older than 6.
            RecvMajor = RecvMinor = RecvRelease = 0;
            if (q.fetch()) {
                RecvMajor = q.field("MAJOR").asInt();
                RecvMinor = q.field("MINOR1").asInt();
                RecvRelease = q.field("MINOR2").asInt();
            }
        }
        const char* accounts = "SELECT KCODE,USERCODE,GROUPM0,USE,HOJOSW,KNAME FROM KAMOKUMST\nORDER BY KCODE";
        // The trailing blanks are cut from a copy just to detect an empty name; a name with
        // content is returned unchanged, padding included.
        auto nameOf = [](const std::string& n) {
            std::string t = n;
            while (!t.empty() && t.back() == ' ') t.pop_back();
            return t.empty() ? std::string("名称登録なし") : n;
        };
        std::vector<TReceiveKamokuInfo> received;
        // Filled in step with received, one element per account, so a position found here is also
        // the position there.
        std::vector<std::pair<std::string, std::string>> list;  // user code, "group-use-hojosw"
        {
            db::Statement q(m_receiveTx, accounts);
            q.execute();
            while (q.fetch()) {
                longstep::keepAnswering();
                TReceiveKamokuInfo r;
                r.GroupCode = MapOldGroupCode(q.field("GROUPM0").asString(), q.field("KCODE").asString());
                r.UserCode = q.field("USERCODE").asString();
                r.Name = nameOf(q.field("KNAME").asString());
                r.Use = q.field("USE").asInt();
                r.HojoSw = q.field("HOJOSW").asString();
                // The compared settings are joined into one string: group 5685, use 1 and switch 0
                // give "5685-1-0".
                list.emplace_back(r.UserCode, r.GroupCode + "-" + std::to_string(r.Use) + "-" + r.HojoSw);
                received.push_back(std::move(r));
            }
        }
        db::Statement q(m_companyTx, accounts);
        q.execute();
        // The loop goes over the company's accounts. One that exists only in the received data is
        // not reported here; LoadSubAccounts stops the run if such an account has sub-accounts.
        while (q.fetch()) {
            longstep::keepAnswering();
            const std::string user = q.field("USERCODE").asString();
            const std::string name = nameOf(q.field("KNAME").asString());
            const int use = q.field("USE").asInt();
            auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.first == user; });
            if (it == list.end()) {
                entry(3, -104, "(使用データ:" + user + " " + name + ") 科目コードが見つかりません。");
                continue;
            }
            const std::string mine = q.field("GROUPM0").asString() + "-" + std::to_string(use) + "-" + q.field("HOJOSW").asString();
            if (mine == it->second) continue;
            const TReceiveKamokuInfo& r = received[static_cast<std::size_t>(it - list.begin())];
            // An account the company uses but the received data have switched off, such as
            // "5685-1-0" against "5685-0-0", is only a warning for this source and kind. Its code
            // 101 makes MakeSummary add a reminder.
            if (Source == 0 && ImportKind == 1 && use > 0 && r.Use == 0)
                entry(2, 101, "(使用データ:" + user + " " + name + ") 受信データの当科目は[使用しない]に設定されています。");
            else
                entry(3, -105, "(使用データ:" + user + " " + name + " ≠ 受信データ:" + r.UserCode + " " + r.Name +
                                   ") 受信データの科目の設定内容に違いがありました。");
        }
        // ResultCode was refreshed by the entries above, so this sees the differences found in the
        // settings as well as in the accounts.
        if (ResultCode < 0) {
            entry(3, -103, Source == 1 ? "データ送信元の設定変更により科目体系に差異が発生しています。データ送信元にご連絡して下さい。"
                                       : "データの設定変更により科目体系に差異が発生しています。マスター送信を行って下さい。");
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        entry(3, -100, "「科目体系の整合チェック」に失敗しました。 " + cause(e));
        throw;
    }
}

// Brings the received sub-accounts into the company database: a known pair of account and
// sub-account code is updated, a new one inserted. Company rows without a received counterpart are
// left as they are.
bool TCashBookImport::LoadSubAccounts() {
    try {
        std::int32_t held = 0;
        {
            db::Statement q(m_companyTx, "SELECT HOJO_INS_MODE FROM ACCDEF1\nWHERE REC=1");
            q.execute();
            if (q.fetch()) held = q.field(0).asInt();
        }
        auto setMode = [&](std::int32_t v) {
            db::Statement u(m_companyTx, "UPDATE ACCDEF1 SET HOJO_INS_MODE=" + std::to_string(v) + "\nWHERE REC=1");
            u.execute();
        };
        // The mode is held at 0 during the inserts and put back at the end. If a statement throws
        // in between, the rollback of the company transaction restores the old value.
        setMode(0);
        std::vector<std::string> keys;
        {
            db::Statement q(m_companyTx, "SELECT KCODE,HCODE,HKANA,HNAME,TAX_LCODE,TAX_RCODE FROM HOJOMST\nORDER BY KCODE,HCODE");
            q.execute();
            while (q.fetch()) keys.push_back(q.field("KCODE").asString() + "-" + q.field("HCODE").asString());
        }
        std::set<std::string> accounts;
        {
            db::Statement q(m_companyTx, "SELECT KCODE FROM KAMOKUMST");
            q.execute();
            while (q.fetch()) accounts.insert(q.field(0).asString());
        }
        db::Statement recv(m_receiveTx,
                           "SELECT KCODE,HCODE,HKANA,HNAME,TAX_LCODE,TAX_RCODE,BPFLG FROM HOJOMST\nORDER BY KCODE,HCODE");
        recv.execute();
        db::Statement ins(m_companyTx,
                          "INSERT INTO HOJOMST(KCODE,HCODE,HKANA,HNAME,TAX_LCODE,TAX_RCODE,BPFLG,OPCODE)\n"
                          "VALUES(:KCODE,:HCODE,:HKANA,:HNAME,:TAX_LCODE,:TAX_RCODE,:BPFLG,:OPCODE)");
        db::Statement upd(m_companyTx,
                          "UPDATE HOJOMST SET HKANA=:HKANA,HNAME=:HNAME,TAX_LCODE=:TAX_LCODE,TAX_RCODE=:TAX_RCODE,RTIME=:RTIME,OPCODE=:OPCODE\n"
                          "WHERE (KCODE=:KCODE)AND(HCODE=:HCODE)");
        db::Statement sz(m_companyTx, "SELECT OUT_SCODE FROM SP_HOJO_KAMOKUSZ_INS(:SCODE,:KCODE,:HCODE)");
        while (recv.fetch()) {
            longstep::keepAnswering();
            const std::string k = recv.field("KCODE").asString(), h = recv.field("HCODE").asString();
            // A sub-account of an account that only the received data have cannot be taken.
            if (!accounts.count(k)) {
                // The message names the account by its user code; if the received data have no
                // such row, the internal code is shown instead.
                std::string user = k;
                db::Statement u(m_receiveTx, "SELECT USERCODE FROM KAMOKUMST WHERE KCODE=:KCODE");
                u.setString("KCODE", k);
                u.execute();
                if (u.fetch()) user = u.field(0).asString();
                throw std::runtime_error("(受信データ:" + text::trim(user) + " " + text::trim(h) +
                                         ") 補助科目の科目コードが見つかりません。");
            }
            const bool known = std::find(keys.begin(), keys.end(), k + "-" + h) != keys.end();
            // Both statements have the parameters set next under the same names. RTIME belongs to
            // the update and BPFLG to the insert, so an existing sub-account keeps its BPFLG.
            db::Statement& q = known ? upd : ins;
            q.setString("KCODE", k).setString("HCODE", h);
            q.setString("HKANA", recv.field("HKANA").asString()).setString("HNAME", recv.field("HNAME").asString());
            q.setInt("TAX_LCODE", recv.field("TAX_LCODE").asInt()).setInt("TAX_RCODE", recv.field("TAX_RCODE").asInt());
            q.setInt("OPCODE", SystemDef.OpKey);
            if (known) {
                q.setDate("RTIME", Date::now());
            } else {
                q.setString("BPFLG", recv.field("BPFLG").asString());
            }
            q.execute();
            if (!known) {
                // The new key joins the list, so the same pair arriving again would be updated,
                // not inserted a second time.
                keys.push_back(k + "-" + h);
                sz.setString("SCODE", m_sitenList.GetCode(0)).setString("KCODE", k).setString("HCODE", h);
                sz.execute();
                // A selectable procedure does its work as its rows are fetched, so the loop reads
                // to the end although the rows themselves are not used.
                while (sz.fetch()) {
                }
            }
        }
        setMode(held);
        return true;
    } catch (const std::exception& e) {
        entry(3, -100, "「補助科目の取り込み」に失敗しました。 " + cause(e));
        throw;
    }
}

// Received data older than version 6 are read without KISHU_KOMI and KISHU_NUKI. Their KAISIZAN is
// delivered under both names, so a balance of 500 arrives as 500 in each and the caller needs no
// second path. The text ends with a line break so that a WHERE can follow.
std::string TCashBookImport::receivedOpeningSelect() const {
    return RecvMajor < 6 ? "SELECT SCODE,KCODE,HCODE,BCODE,KAISIZAN,KAISIZAN AS KISHU_KOMI,KAISIZAN AS KISHU_NUKI FROM KAMOKU_SZ\n"
                         : "SELECT SCODE,KCODE,HCODE,BCODE,KAISIZAN,KISHU_KOMI,KISHU_NUKI FROM KAMOKU_SZ\n";
}

// Takes over the opening balances of the account in AccInf.GenkinCode, and only for Source 1; for
// other sources it succeeds without touching the database.
bool TCashBookImport::LoadOpeningBalances() {
    if (Source != 1) return true;
    try {
        db::Statement recv(m_receiveTx, receivedOpeningSelect() + "WHERE KCODE=:KCODE\nORDER BY SCODE,KCODE,HCODE,BCODE");
        recv.setString("KCODE", AccInf.GenkinCode);
        recv.execute();
        // The amounts go into the two KISHU columns while KAISIZAN is set to 0. As an UPDATE it
        // adds no rows: a key that the company does not have changes nothing.
        db::Statement upd(m_companyTx,
                          "UPDATE KAMOKU_SZ SET KAISIZAN=0,KISHU_KOMI=:KISHU_KOMI,KISHU_NUKI=:KISHU_NUKI\n"
                          "WHERE (SCODE=:SCODE)AND(KCODE=:KCODE)AND(HCODE=:HCODE)AND(BCODE=:BCODE)");
        while (recv.fetch()) {
            longstep::keepAnswering();
            upd.setString("SCODE", recv.field("SCODE").asString()).setString("KCODE", recv.field("KCODE").asString());
            upd.setString("HCODE", recv.field("HCODE").asString()).setString("BCODE", recv.field("BCODE").asString());
            upd.setCurrency("KISHU_KOMI", recv.field("KISHU_KOMI").asCurrency());
            upd.setCurrency("KISHU_NUKI", recv.field("KISHU_NUKI").asCurrency());
            upd.execute();
        }
        return true;
    } catch (const std::exception& e) {
        entry(3, -100, "「現金科目の開始残高の取り込み」に失敗しました。 " + cause(e));
        throw;
    }
}

// Carries the company's dictionary into the received database by way of an exchange file. stage
// records how far the work has come, so that the handler can name the part that failed.
bool TCashBookImport::MoveDictionaries() {
    int stage = 1;
    try {
        {
            db::Statement q(m_companyTx, "SELECT COUNT(TEKCODE) AS RECCNT FROM TEKDIC");
            q.execute();
            // With an empty company dictionary there is nothing to carry over, and the received
            // one stays as it is.
            if (!q.fetch() || q.field(0).asInt() == 0) return true;
        }
        // The exchange file lives in a private folder of its own and goes once it has been read.
        stage = 2;
        // The folder is removed when this scope is left, by an exception too, so the exchange file
        // does not stay behind.
        PrivateFolder folder(SystemDef.WinTempDir);
        const std::string path = (folder.path() / "vqzjisyo.txt").string();
        m_jisyo.DictKind = 0;
        m_jisyo.AllFacilities = true;
        m_jisyo.SetDatabase(DM->IBDatabaseDAT);
        m_jisyo.SetTransaction(m_companyTx);
        m_jisyo.SetVersion("1.1");
        m_jisyo.ExportToFile(path);
        stage = 3;
        // The same object is now turned to the received side. Both database and transaction must
        // be switched before the import, or it would work on the company's data.
        m_jisyo.SetDatabase(m_receiveDb);
        m_jisyo.SetTransaction(m_receiveTx);
        m_jisyo.SetVersion("1.1");
        m_jisyo.ImportFromFile(path);
        return true;
    } catch (const std::exception& e) {
        const char* what = stage == 1   ? "辞書分類件数の取得」に失敗しました。 "
                           : stage == 2 ? "「摘要・取引先辞書の移行(エクスポート)」に失敗しました。 "
                                        : "「摘要・取引先辞書の移行(インポート)」に失敗しました。 ";
        entry(3, -100, what + cause(e));
        throw;
    }
}

// The received database is about to take the company's place, so it gets the company's ENTTEXT and
// DATALOCK. PASSWORD and WEB_HOLDER are emptied and READ_ONLY is set to 0. Without a company row,
// an empty text and 0 are written.
bool TCashBookImport::MoveDataListName() {
    try {
        std::string enttext;
        std::int32_t datalock = 0;
        {
            db::Statement q(m_companyTx, "SELECT ENTTEXT,DATALOCK FROM ACCDEF1\nWHERE REC=1");
            q.execute();
            if (q.fetch()) {
                enttext = q.field("ENTTEXT").asString();
                datalock = q.field("DATALOCK").asInt();
            }
        }
        db::Statement u(m_receiveTx,
                        "UPDATE ACCDEF1 SET ENTTEXT=:ENTTEXT\n,PASWORD=:PASWORD,WEB_HOLDER=:WEB_HOLDER,DATALOCK=:DATALOCK\n"
                        ",READ_ONLY=:READ_ONLY\nWHERE REC=1");
        u.setString("ENTTEXT", enttext).setString("PASWORD", "").setString("WEB_HOLDER", "");
        u.setInt("DATALOCK", datalock).setInt("READ_ONLY", 0);
        u.execute();
        return true;
    } catch (const std::exception& e) {
        entry(3, -100, "「データリスト名称の更新」に失敗しました。 " + cause(e));
        throw;
    }
}

// Removes operator tables and two registry entries from the received database before it replaces
// the company's. With ImportKind 1 that database is open read-only and stays as it was received.
bool TCashBookImport::ClearReceivedSettings() {
    if (ImportKind == 1) return true;
    try {
        // A database of a layout without one of these tables has nothing of it to clear.
        db::Statement known(m_receiveTx, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME=:NAME");
        for (const char* t : {"OPINF", "OPHIST", "OPLICENSE", "OPDEFSISETU"}) {
            known.setString("NAME", t);
            known.execute();
            const bool present = known.fetch() && known.field(0).asInt() > 0;
            // Ends the current result so that the statement can be executed again with the next
            // table name.
            known.close();
            // A table name cannot be passed as a parameter, so it is put into the text; the names
            // come from the fixed list above. Deleting from a missing table would throw and abort
            // the run.
            if (present) db::Statement(m_receiveTx, std::string("DELETE FROM ") + t).execute();
        }
        db::Statement d(m_receiveTx, "DELETE FROM ACCREG\nWHERE (AGROUP=:AGROUP) AND (ACODE=:ACODE)");
        for (const char* code : {"合算データ区分", "合算データ数"}) {
            d.setString("AGROUP", "基本設定").setString("ACODE", code);
            d.execute();
        }
        return true;
    } catch (const std::exception& e) {
        entry(3, -100, "取り込み後処理に失敗しました。 " + cause(e));
        throw;
    }
}

// Builds the closing entry without logging it. Only a negative ResultCode means failure, so a log
// that is still empty, with code 0, is summarised as success with code 1.
TMorvaneSyoriInfo TCashBookImport::MakeSummary() const {
    TMorvaneSyoriInfo s;
    if (ResultCode < 0) {
        s.Kind = 3;
        s.Code = -100;
        s.Text = "取り込み処理を中止しました。";
        return s;
    }
    s.Kind = 1;
    s.Code = 1;
    s.Text = "取り込み処理が成功しました。";
    // Code 101 comes from CheckAccountSystem for an account switched off in the received data; the
    // success text then asks for a master transmission next time.
    if (std::any_of(Log.begin(), Log.end(), [](const auto& e) { return e.Code == 101; }))
        s.Text += " （次回の送信時は、マスター送信を行って下さい。）";
    return s;
}

// Puts the received file in the place of the company's. RunImport calls it after a committed run
// with both databases disconnected. A failure is added to the log after the success entry, and
// ResultCode is computed again from both.
void TCashBookImport::ReplaceCompanyDatabase() {
    if (ImportKind != 0) return;
    const std::string target = SystemDef.DataDir + "/" + DataFile;
    const std::string backup = ReplacedDatabaseBackup(SystemDef.DataDir);
    const std::string staged = ReplacementStage(SystemDef.DataDir);
    // The company's file keeps its name at every moment: the received one is copied whole beside
    // it and verified there, the previous one is kept as the backup, and the copy is renamed over
    // the target in one step. A kill on the way leaves the old file or the new one whole under
    // the name; what else it leaves goes at the folder's next opening, which the mark keeps off
    // while this replacement runs.
    std::optional<TReplacementHold> hold;
    // The mark is taken for local files only and is held until the function returns, so it also
    // covers the removal of the leftovers.
    if (ConnectMode == 0) hold.emplace(SystemDef.DataDir);
    const bool free = !(hold && hold->state() == TReplacementHold::State::Busy);
    // The chain stops at the first failure. If the copy differs from its source, neither the
    // backup nor the rename is attempted and the company's file is untouched.
    const bool copied = free && FileOps.copy(ReceivePath, staged) && FileOps.same(ReceivePath, staged);
    const bool replaced = copied && FileOps.keep(target, backup) && FileOps.move(staged, target);
    if (!replaced) entry(3, -100, "受信データの移行処理後のコピーに失敗しました。");
    // Nothing beside the database stays: the previous file is either still under its name or
    // replaced by the verified copy.
    if (free) {
        // After a successful rename this name no longer exists; after a failed copy or comparison
        // it may hold an incomplete file.
        if (FileOps.exists(staged)) FileOps.remove(staged);
        if (FileOps.exists(backup)) FileOps.remove(backup);
    }
}
