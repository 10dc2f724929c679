/*
 * Rewrites link columns of SIWAKE rows in the company database so that the import's lookups by
 * RESERVE1, or by LINKKEY with LINKKUB 10, can find them. Execute clears the log, picks one of two
 * passes by SendMode and turns the outcome into a log entry, from which ResultCode is derived.
 * Both passes read their rows into memory first and then update by SWKREC.
 */
#include "cashbook/cashbooksender.h"

#include "core/accinf.h"
#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/messages.h"
#include "db/statement.h"

#include <exception>
#include <string>
#include <vector>

TCashBookSender::TCashBookSender() {
    Current.Name = "CashBookSender";
    ClearLog();
}

void TCashBookSender::ClearLog() {
    ResultCode = 0;
    Current.Kind = 0;
    Current.Code = 0;
    Current.Text.clear();
    Log.clear();
}

std::int32_t TCashBookSender::GetResultCode() {
    ResultCode = MorvaneResultCode(Log);
    return ResultCode;
}

// The logged copy loses its Name while Current keeps it; ResultCode is recomputed here so that it
// matches the log after each entry.
void TCashBookSender::AddLogEntry() {
    TMorvaneSyoriInfo e = Current;
    e.Name.clear();
    Log.push_back(std::move(e));
    GetResultCode();
}

void TCashBookSender::reset(const std::string& cash) {
    db::Transaction& tr = DM->IBTransactionDAT;
    db::Statement sel(tr,
                      "SELECT REC,SWKREC,DELFLG,KCODE,R_KCODE FROM SIWAKE\n"
                      "WHERE (DELFLG IN (0,1)) AND (TAISHAKU=1) AND ((KCODE=:KCODE OR R_KCODE=:R_KCODE) OR (LINKREC>0))");
    sel.setString("KCODE", cash).setString("R_KCODE", cash);
    sel.execute();
    struct Row {
        std::int32_t rec, swkrec, delflg;
        bool cashSide;
    };
    std::vector<Row> rows;
    while (sel.fetch())
        rows.push_back({sel.field("REC").asInt(), sel.field("SWKREC").asInt(), sel.field("DELFLG").asInt(),
                        sel.field("KCODE").asStringTrimmed() == cash || sel.field("R_KCODE").asStringTrimmed() == cash});
    db::Statement upd(tr,
                      "UPDATE SIWAKE SET RESERVE1=:RESERVE1,RESERVE2=:RESERVE2,LINKKEY=:LINKKEY,LINKKUB=:LINKKUB,LINKREC=:LINKREC\n"
                      ",LOCALFLG=:LOCALFLG\n"
                      "WHERE SWKREC=:SWKREC");
    for (const Row& r : rows) {
        std::int32_t reserve1 = 0, linkkub = 0;
        std::string linkkey;
        // A live cash row with REC 57 gets RESERVE1 57, LINKKEY "57" and LINKKUB 10. A deleted one
        // keeps only RESERVE1 57. A row selected just for its LINKREC, with cash on neither side,
        // has its links cleared.
        if (r.cashSide) {
            reserve1 = r.rec;
            if (r.delflg == 0) {
                linkkey = std::to_string(r.rec);
                linkkub = 10;
            }
        }
        upd.setInt("RESERVE1", reserve1).setInt("RESERVE2", 0).setString("LINKKEY", linkkey);
        upd.setInt("LINKKUB", linkkub).setInt("LINKREC", 0).setInt("LOCALFLG", 0).setInt("SWKREC", r.swkrec);
        upd.execute();
    }
}

// The LINKKUB=0 condition passes over rows already marked, so their keys survive and a repeated
// run changes nothing more. RESERVE1, RESERVE2 and LINKREC are left as they are.
void TCashBookSender::mark(const std::string& cash) {
    db::Transaction& tr = DM->IBTransactionDAT;
    db::Statement sel(tr,
                      "SELECT REC,SWKREC,LINKKUB,LINKKEY,RESERVE1 FROM SIWAKE\n"
                      "WHERE (DELFLG=0) AND (LINKKUB=0) AND (TAISHAKU=1) AND ((KCODE=:KCODE OR R_KCODE=:R_KCODE) OR (LINKREC>0))");
    sel.setString("KCODE", cash).setString("R_KCODE", cash);
    sel.execute();
    std::vector<std::pair<std::int32_t, std::int32_t>> rows;
    while (sel.fetch()) rows.emplace_back(sel.field("REC").asInt(), sel.field("SWKREC").asInt());
    db::Statement upd(tr, "UPDATE SIWAKE SET LINKKEY=:LINKKEY,LINKKUB=:LINKKUB\nWHERE SWKREC=:SWKREC");
    for (const auto& [rec, swkrec] : rows) {
        upd.setString("LINKKEY", std::to_string(rec)).setInt("LINKKUB", 10).setInt("SWKREC", swkrec);
        upd.execute();
    }
}

void TCashBookSender::Execute() {
    ClearLog();
    // This overwrites SendMode itself, so mode 1 stays set for later runs.
    if (MarkAfterSend == 1) SendMode = 1;
    bool started = false;
    try {
        // Thrown inside the try so that a missing connection is logged and shown like other
        // failures.
        if (!DM) throw std::runtime_error("会計データが接続されていません。");
        db::Transaction& tr = DM->IBTransactionDAT;
        if (!tr.isActive()) {
            tr.start();
            started = true;
        }
        const std::string cash = AccInf.GenkinCode;
        if (SendMode == 0)
            reset(cash);
        else if (SendMode == 1)
            mark(cash);
        if (started) tr.commit();
        // From here on the handler must not roll back: the work is committed, or the transaction
        // is the caller's.
        started = false;
        Current.Kind = 1;
        Current.Code = 1;
        Current.Text = "出納帳データの送信処理が成功しました。";
        AddLogEntry();
    } catch (const std::exception& e) {
        // In a caller's transaction, updates made before the failure stay pending, and the caller
        // decides their fate. A failing rollback is swallowed so that the first cause is still
        // reported.
        if (started && DM && DM->IBTransactionDAT.isActive()) {
            try {
                DM->IBTransactionDAT.rollback();
            } catch (...) {
            }
        }
        const std::string cause = std::string("原因: ") + e.what();
        Current.Kind = 3;
        Current.Code = -100;
        Current.Text = "出納帳データの送信処理に失敗しました。 " + cause;
        AddLogEntry();
        ui::showError("出納帳データの送信処理中にエラーが発生しました。\r\r" + cause);
    }
}
