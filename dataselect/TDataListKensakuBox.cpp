/*
 * Edits the search conditions of a data list held in Record. The constructor builds the controls
 * and fills the three combo boxes, Prepare copies Record into the controls, and btnOKClick copies
 * them back and ends the dialog with mrOk. Nothing is saved to the store here; that is left to the
 * owner. Each combo box has a vector with the same entries in the same order, and the selected
 * index is used to look up the value behind the shown text.
 */
#include "dataselect/TDataListKensakuBox.h"

#include "controls/TInputDlgBox.h"
#include "controls/TxCheckBox.h"
#include "controls/TxEdit.h"
#include "controls/TxPlButton.h"
#include "controls/eventguard.h"
#include "core/accrecord.h"
#include "core/appinfo.h"
#include "core/datamodule.h"
#include "core/messages.h"
#include "core/textroutines.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "platform/registry.h"
#include "platform/text.h"

#include <QComboBox>
#include <QLabel>
#include <QShowEvent>

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

TDataListKensakuBox::TDataListKensakuBox(QWidget* parent) : FormBase(parent) {
    setObjectName(QStringLiteral("DataListKensakuBox"));
    setWindowTitle(QStringLiteral("検索条件の設定"));
    setFixedSize(s(420), s(290));
    auto label = [&](const char* text, int y) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setGeometry(s(16), s(y), s(110), s(20));
    };
    label("コード:", 20);
    label("データ区分:", 52);
    label("データリスト名:", 84);
    label("担当者:", 116);
    label("バージョン:", 148);
    txtCode = new controls::TxEdit(this);
    txtCode->setObjectName(QStringLiteral("txtCode"));
    txtCode->setMaxLength(8);
    txtCode->setImeMode(controls::imDisable);
    txtCode->setGeometry(s(130), s(18), s(120), s(24));
    cmbDataKbn = new QComboBox(this);
    cmbDataKbn->setObjectName(QStringLiteral("cmbDataKbn"));
    cmbDataKbn->setGeometry(s(130), s(50), s(200), s(24));
    txtListName = new controls::TxEdit(this);
    txtListName->setObjectName(QStringLiteral("txtListName"));
    txtListName->setImeMode(controls::imHira);
    txtListName->setGeometry(s(130), s(82), s(270), s(24));
    // Holds the name to 40 bytes as cutToBytes counts them, which a character limit could not do
    // for multi-byte text. textEdited fires only for the user's typing, so setText does not call
    // this again. The text is replaced only when it was cut, because setText moves the cursor to
    // the end.
    connect(txtListName, &QLineEdit::textEdited, this, [this](const QString& t) {
        const std::string cut = text::cutToBytes(t.toStdString(), 40);
        if (cut != t.toStdString()) txtListName->setText(q(cut));
    });
    cmbTanto = new QComboBox(this);
    cmbTanto->setObjectName(QStringLiteral("cmbTanto"));
    cmbTanto->setGeometry(s(130), s(114), s(270), s(24));
    cmbDataVer = new QComboBox(this);
    cmbDataVer->setObjectName(QStringLiteral("cmbDataVer"));
    cmbDataVer->setGeometry(s(130), s(146), s(200), s(24));
    cboxYukou = new controls::TxCheckBox(this);
    cboxYukou->setObjectName(QStringLiteral("cboxYukou"));
    cboxYukou->setText(QStringLiteral("この検索条件を毎回有効にする"));
    cboxYukou->setGeometry(s(130), s(180), s(270), s(22));
    btnOK = new controls::TxPlButton(this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->CaptionA().setCaption(QStringLiteral("OK"));
    btnOK->setGeometry(s(212), s(244), s(90), s(28));
    btnCancel = new controls::TxPlButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->CaptionA().setCaption(QStringLiteral("キャンセル"));
    btnCancel->setModalResult(ui::mrCancel);
    btnCancel->setCancel(true);
    btnCancel->setGeometry(s(310), s(244), s(90), s(28));
    connect(btnOK, &controls::TxPlButton::clicked, this,
            [this] { controls::guardHandler("TDataListKensakuBox.btnOKClick", [this] { btnOKClick(); }); });
    F12Button = btnOK;
    // Runs after all the combo boxes exist, as loadLists fills them. The lists are read once per
    // dialog object, not on each Prepare.
    controls::guardHandler("TDataListKensakuBox.FormCreate", [this] { loadLists(); });
    InitPeriodControls();
    Initialized = true;
}

// Fills the combo boxes and their vectors side by side. Whatever adds, skips or reorders an entry
// in one must do the same in the other, or btnOKClick would store the value of a different entry.
void TDataListKensakuBox::loadLists() {
    m_kinds = DataKindChoices(AppInfo.Application.OptionBlind == 1);
    cmbDataKbn->clear();
    for (const auto& k : m_kinds) cmbDataKbn->addItem(q(k.name));

    cmbTanto->clear();
    // Entry 0 stands for no operator and has code 0. It is added before the database is looked at,
    // so without a connection the list still has this one choice.
    m_operators = {0};
    cmbTanto->addItem(QStringLiteral("選択なし"));
    if (DM && DM->IBDatabaseDEF.isConnected()) {
        db::Transaction tr(DM->IBDatabaseDEF);
        tr.start();
        // The inner join leaves out operators whose JOBLEVEL has no row in LEVELNAME, and codes
        // below 10 are filtered out. Only the operators of the current group are offered.
        db::Statement st(tr,
                         "SELECT O.OPCODE,O.OPNAME FROM OPERATOR O INNER JOIN LEVELNAME L ON (O.JOBLEVEL=L.LEVELNO) "
                         "WHERE (O.GROUPID=:GROUPID) AND (O.OPCODE>=10) ORDER BY O.OPCODE");
        st.setInt("GROUPID", SystemDef.GroupID);
        st.execute();
        while (st.fetch()) {
            m_operators.push_back(st.field(0).asInt());
            cmbTanto->addItem(QStringLiteral("%1:%2").arg(st.field(0).asInt()).arg(q(st.field(1).asString())));
        }
        tr.commit();
    }

    // The product's data versions: the built-in editions and those installed on this computer.
    m_versions = {{0, 0, QStringLiteral("選択なし")}};
    if (OemType == 0) m_versions.insert(m_versions.end(), {{1, 0, "09版"}, {2, 0, "10版"}, {3, 0, "11版"}});
    platform::Registry registry;
    const std::string key = AppInfo.Application.RegKey;
    // An empty or absent key skips the registry, leaving just the entries added above.
    if (!key.empty() && registry.keyExists(platform::RegistryRoot::LocalMachine, key)) {
        for (const std::string& sub : registry.subKeyNames(platform::RegistryRoot::LocalMachine, key)) {
            // Keeps the subkeys whose name contains the product's key name. Both sides are put in
            // upper case, so ASCII case does not matter.
            if (text::asciiUpper(sub).find(text::asciiUpper(AppInfo.Zaimu.RegKey)) == std::string::npos) continue;
            const std::string path = key + "\\" + sub;
            const std::string version = registry.readString(platform::RegistryRoot::LocalMachine, path, "Version");
            // Accepts only texts with exactly two dots: "3.0.5" passes, while "3.0" and an empty
            // text are skipped before they reach ParseVersion.
            if (std::count(version.begin(), version.end(), '.') != 2) continue;
            const TVersionRec v = ParseVersion(version);
            bool known = false;
            // Versions count as the same when major and minor agree; the third part is ignored.
            // With the built-in entries present, an installed "3.0.5" matches 3, 0 and adds no
            // second entry.
            for (const auto& e : m_versions) known = known || (e.major == v.Major && e.minor == v.Minor);
            if (!known)
                m_versions.push_back({v.Major, v.Minor, q(registry.readString(platform::RegistryRoot::LocalMachine, path, "Type"))});
        }
    }
    cmbDataVer->clear();
    for (const auto& v : m_versions) cmbDataVer->addItem(v.name);
}

// Loads the controls from Record, so the owner must have filled Record first and has to call this
// again after changing it. The argument is not used.
void TDataListKensakuBox::Prepare(int) {
    controls::setControlHint(cmbDataKbn, QStringLiteral("選択した区分に該当するデータを抽出して表示します。|選択した区分に該当するデータを抽出して表示します。"));
    controls::setControlHint(txtCode, QStringLiteral("入力したコードを前方一致（先頭一致）で抽出して表示します。|入力したコード前方一致（先頭一致）で抽出して表示します。"));
    controls::setControlHint(txtListName, QStringLiteral("入力した文字を含むデータを抽出して表示します。|入力した文字を含むデータを抽出して表示します。"));
    controls::setControlHint(cmbTanto, QStringLiteral("選択したｵﾍﾟﾚｰﾀが担当するデータを抽出して表示します。|選択したｵﾍﾟﾚｰﾀが担当するデータを抽出して表示します。"));
    controls::setControlHint(cmbDataVer, QStringLiteral("選択したﾊﾞｰｼﾞｮﾝのデータを抽出して表示します。| 選択したﾊﾞｰｼﾞｮﾝのデータを抽出して表示します。"));
    controls::setControlHint(cboxYukou, QStringLiteral("ここで設定した条件に該当するデータだけを常時表示させる場合にﾁｪｯｸします。| ここで設定した条件に該当するデータだけを常時表示させる場合にﾁｪｯｸします。"));
    controls::setControlHint(btnOK, QStringLiteral("設定した条件に該当するデータを表示します。| 設定した条件に該当するデータを表示します。"));
    controls::setControlHint(btnCancel, QStringLiteral("データの検索を中止します。| データの検索を中止します。"));
    cmbDataKbn->setCurrentIndex(IndexOfDataKind(m_kinds, Record.DATATYPE, Record.CODETYPE));
    txtCode->setText(q(Record.DATACODE));
    txtListName->setText(q(Record.DATANAME));
    // Finds the combo entry for the stored operator code. With codes 0, 10 and 12, a TANTO of 12
    // selects index 2, while 11, no longer in the list, falls back to index 0, no selection.
    int tanto = 0;
    for (std::size_t i = 0; i < m_operators.size(); ++i)
        if (m_operators[i] == Record.TANTO) tanto = static_cast<int>(i);
    cmbTanto->setCurrentIndex(tanto);
    // The version is found again by its shown name, not by DATAVER. findText returns -1 for a name
    // that is no longer listed, and entry 0 is selected instead.
    const int ver = cmbDataVer->findText(q(Record.SEIHINNAME));
    cmbDataVer->setCurrentIndex(ver >= 0 ? ver : 0);
    cboxYukou->setChecked(Record.JYOKENUSE != 0);
    PositionPending = false;
}

void TDataListKensakuBox::showEvent(QShowEvent* event) {
    FormBase::showEvent(event);
    txtCode->setFocus();
}

// Writes the choices into Record and closes. Fields not assigned here keep what the owner put in
// them.
void TDataListKensakuBox::btnOKClick() {
    const int kind = std::max(0, cmbDataKbn->currentIndex());
    Record.DATATYPE = m_kinds[kind].dataType;
    Record.CODETYPE = m_kinds[kind].codeType;
    Record.DATACODE = txtCode->text().toStdString();
    Record.DATANAME = txtListName->text().toStdString();
    // currentIndex is -1 when nothing is selected; max turns that into entry 0, which loadLists
    // sets up as no selection here and for the version below.
    const int tanto = std::max(0, cmbTanto->currentIndex());
    Record.TANTO = m_operators[tanto];
    const int ver = std::max(0, cmbDataVer->currentIndex());
    const Version& v = m_versions[ver];
    // Stores only major and minor: 3 and 0 give "3.0", and the no-selection entry gives an empty
    // text.
    Record.DATAVER = v.major == 0 && v.minor == 0 ? std::string() : std::to_string(v.major) + "." + std::to_string(v.minor);
    // Prepare looks this name up to select the same version next time, so it must stay exactly as
    // shown in the combo box.
    Record.SEIHINNAME = v.name.toStdString();
    // There is no control for these two; every OK resets them, whatever the record held before.
    Record.RESERVE_TEXT1.clear();
    Record.VERMODE = 0;
    Record.JYOKENUSE = cboxYukou->isChecked() ? 1 : 0;
    done(ui::mrOk);
}
