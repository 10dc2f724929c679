#pragma once
// TServerSentakuBox ("共有データの選択"): the modal screen on which the operator picks one data
// area of a shared drive (a drive of the drive map whose root holds the share folder ShareDir).
// The data-selection screen creates it once and reuses it: write DriveLetter, Prepare(1),
// exec(); on 1 read ChosenFolder, ChosenName and DriveLetter. On the screen the operator can also
// refresh the drive's list from the folders, sort it, copy one area's data set onto another
// (F2), add an empty area (F4) and delete an area's data (F5), search the list (its conditions and
// sort are kept in KENSAKUJYOKEN under list type 1), show a row's details and print the list (F8).
// The logic is TServerAreaList.
//
// Grid columns: 0 "No", 1 "コード", 2 cloud (hidden), 3 "データ名", 4 "会計年度", 5 "会計期間",
// 6 "データフォルダ", 7 "バージョン", 8 "共有" (picture), and the hidden 9 share value, 10 -,
// 11 UPDATE_LOCK, 12 GASSAN, 13 row index, 14 child index, 15 DATA_STATUS, 16 CLOUD, 17 READ_ONLY.
#include "dataselect/formbase.h"
#include "dataselect/serverarea.h"

#include <QString>
#include <array>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTimer;
class DataListGrid;
class TDataListKensakuBox;
class TDataSyosaiInfoBox;

namespace controls {
class TxPlButton;
class TxAnimeProgressDialog;
}  // namespace controls

class TfmDataTusin;

class TServerSentakuBox : public FormBase {
    Q_OBJECT

public:
    explicit TServerSentakuBox(QWidget* parent = nullptr);

    // Input and output.
    std::string DriveLetter;
    std::string ChosenFolder, ChosenName;

    TServerAreaList Areas;
    // The communication screen of the cloud-share receive of a copy source (made on first use).
    TfmDataTusin* DataTusin = nullptr;
    int SortCol = -1;  // the live sort column: -1 until the first opening
    bool SortDesc = false;
    TDataKensakuRec DialogKensaku;  // the conditions handed to the search dialog (as stored)
    QString IncSearchText;
    int F2Mode = 0;  // 0 none, 1 copy, 2 paste
    std::array<QString, 13> FKeyCaption;

    void Prepare(int flag);
    // Rewrites the mirror row of a shared row and its settings-file keys.
    bool WriteBackRow(const TDataListRec& row);
    bool SetShareState(const std::string& folder, int state);

    void FindDrives();
    void LoadList(int rebuild);
    void ShowList();
    void Refresh();
    void SetFKeyCaptions();
    // The row's index in Areas.Rows (-1 for none or a child row).
    int RowIndex(int gridRow) const;
    // The record of a grid row, a child row's too (nullptr for none).
    TDataListRec* RowRecord(int gridRow);

    // Event handlers.
    void F1Click();
    void F2Click();
    void F4Click();
    void F5Click();
    void F8Click();
    void F12Click();
    void ESCClick();
    void btnListUpdateClick();
    void btnMountClick();
    void cmbDriveChange();
    void HeaderClick(int column);
    void btnSearchClick(bool cancel);
    void btnDataInfoClick();
    // A printable key typed into the grid: true when it went into the search text.
    bool IncSearchKey(int key, Qt::KeyboardModifiers modifiers);
    void IncSerchTimerTimer();

    QComboBox* cmbDrive;
    controls::TxPlButton* btnMount;
    controls::TxPlButton* btnListUpdate;
    controls::TxPlButton* btnSearch;
    controls::TxPlButton* btnSearchCancel;
    controls::TxPlButton* btnDataInfo;
    QCheckBox* cboxDataListUpdate;
    QLineEdit* txtIncSerch;
    QTimer* IncSerchTimer;
    TDataListKensakuBox* KensakuBox;
    TDataSyosaiInfoBox* InfoBox;
    DataListGrid* PerfectGrid1;
    QPlainTextEdit* HintArea;
    controls::TxPlButton* ESC;
    std::array<controls::TxPlButton*, 8> FButtons{};  // F1 .. F8
    controls::TxPlButton* F12;
    controls::TxAnimeProgressDialog* xAnimeProgressDialog1;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;
    // Closing (either result): a pending copy is cancelled and the sort is stored.
    void done(int result) override;

private:
    std::uint8_t sortKey() const;
    void drawRow(int gridRow, const TDataListRec& rec, int index, int child);
    void afterAction();
    // Clears the conditions in force (not the sort) and disables "検索解除".
    void clearConditions();
    QString m_gridHint;
};
