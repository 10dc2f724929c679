#pragma once
// TDataPlaceBox ("データの場所の設定"): names, renames, deletes and reorders the data places;
// every change is stored at once (dataselect/dataplace.h). The data-selection screen also asks it
// for the names, numbers and folders of the places for its place choice.
#include "dataselect/dataplace.h"
#include "dataselect/formbase.h"

#include <QString>

class QPlainTextEdit;
class QTableWidget;

namespace controls {
class TInputDlgBox;
class TxPlButton;
}  // namespace controls

class TDataPlaceBox : public FormBase {
    Q_OBJECT

public:
    explicit TDataPlaceBox(QWidget* parent = nullptr);

    TDataPlaceStore Store;

    void Prepare(int flag);
    // The named places (loaded now), each followed by "\r".
    QString GetPlaceNames();
    std::int32_t GetPlaceRec(int index) const { return Store.GetPlaceRec(index); }
    QString GetPlacePathByIndex(int index) const { return QString::fromStdString(Store.GetPlacePathByIndex(index)); }
    int IndexOfPlace(std::int32_t rec) const { return Store.IndexOfPlace(rec); }
    QString GetPlacePath(std::int32_t rec) const { return QString::fromStdString(Store.GetPlacePath(rec)); }

    QTableWidget* PerfectGrid1;
    controls::TxPlButton* btnF2;
    controls::TxPlButton* btnF3;
    controls::TxPlButton* btnF5;
    controls::TxPlButton* btnUp;
    controls::TxPlButton* btnDown;
    controls::TxPlButton* btnOK;
    QPlainTextEdit* HintArea;
    controls::TInputDlgBox* InputBox;

    void F2Click();  // name a place
    void F3Click();  // rename it
    void F5Click();  // delete it
    void Move(int delta);

protected:
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void fillGrid();
    void setCaptions();
    int currentRow() const;
    TDataPlaceRec* entryOfRow(int row);
    bool askName(const QString& caption, const QString& message, const QString& value, const QString& hint, QString& name);
};
