#pragma once
// TDataListKensakuBox ("検索条件の設定"): edits the search conditions of a data list and keeps
// them, with the list's sort, in KENSAKUJYOKEN (dataselect/datakensaku.h). The owner sets
// ListType, copies its record into Record, calls Prepare(1) and exec(); on 1 it takes Record back
// and stores it with UpdateRecord.
// Qt first: moc cannot read the standard headers that the records pull in before it.
#include "dataselect/formbase.h"
#include "dataselect/datakensaku.h"

#include <vector>

class QComboBox;

namespace controls {
class TxCheckBox;
class TxEdit;
class TxPlButton;
}  // namespace controls

class TDataListKensakuBox : public FormBase {
    Q_OBJECT

public:
    explicit TDataListKensakuBox(QWidget* parent = nullptr);

    TDataKensakuRec Record;
    int ListType() const { return m_store.ListType; }
    void setListType(int type) { m_store.ListType = type; }

    void InitRecord(TDataKensakuRec& rec) const { m_store.InitRecord(rec); }
    bool SelectRecord(TDataKensakuRec& rec) { return m_store.SelectRecord(rec); }
    int UpdateRecord(const TDataKensakuRec& rec) { return m_store.UpdateRecord(rec); }
    int UpdateRecordSortField(const TDataKensakuRec& rec) { return m_store.UpdateRecordSortField(rec); }

    void Prepare(int flag);

    controls::TxEdit* txtCode;
    QComboBox* cmbDataKbn;
    controls::TxEdit* txtListName;
    QComboBox* cmbTanto;
    QComboBox* cmbDataVer;
    controls::TxCheckBox* cboxYukou;
    controls::TxPlButton* btnOK;
    controls::TxPlButton* btnCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void loadLists();
    void btnOKClick();

    struct Version {
        int major, minor;
        QString name;
    };
    TDataKensakuStore m_store;
    std::vector<TDataKindChoice> m_kinds;
    std::vector<int> m_operators;  // operator codes by entry (0 for "選択なし")
    std::vector<Version> m_versions;
};
