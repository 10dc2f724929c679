#pragma once
// A drop-down box whose list holds check boxes, so that several items can be chosen. Closed, it
// shows the number of checked items ("%d件選択"), or the checked items themselves, and "未選択"
// when nothing is checked. The list's context menu checks or clears every item.
//
// The control keeps the checked items in the order in which they were checked; CheckedText()
// joins their texts with ",".
#include "controls/panelevents.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

class QAction;
class QListWidget;
class QListWidgetItem;

namespace controls {

class TxCheckedComboBox : public QWidget {
    Q_OBJECT

public:
    enum TCHBQuoteStyle { qsNone, qsSingle, qsDouble };
    enum TCHBDispStyle { dsKensu, dsItems };

    explicit TxCheckedComboBox(QWidget* parent = nullptr);
    ~TxCheckedComboBox() override;

    // Every change of the items clears the checks.
    const QStringList& Items() const { return m_items; }
    void setItems(const QStringList& items);
    void addItem(const QString& item);
    void clearItems();

    QString CapSelectAll() const { return m_capSelectAll; }
    void setCapSelectAll(const QString& caption) { m_capSelectAll = caption; }
    QString CapDeSelectAll() const { return m_capDeSelectAll; }
    void setCapDeSelectAll(const QString& caption) { m_capDeSelectAll = caption; }
    bool Sorted() const { return m_sorted; }
    void setSorted(bool value);
    // Stored only.
    TCHBQuoteStyle QuoteStyle() const { return m_quoteStyle; }
    void setQuoteStyle(TCHBQuoteStyle value) { m_quoteStyle = value; }
    int Columns() const { return m_columns; }
    void setColumns(int value);
    // Most lines shown at once; only 1 to 20 are accepted.
    int DropDownLines() const { return m_dropDownLines; }
    void setDropDownLines(int value);
    QString EmptyValue() const { return m_emptyValue; }
    void setEmptyValue(const QString& value);
    // List the checked items in item order instead of checking order.
    bool SortDisplay() const { return m_sortDisplay; }
    void setSortDisplay(bool value);
    // Least width of the drop-down list.
    int DropDownWidth() const { return m_dropDownWidth; }
    void setDropDownWidth(int value) { m_dropDownWidth = value; }
    TCHBDispStyle DispStyle() const { return m_dispStyle; }
    void setDispStyle(TCHBDispStyle value);
    // "%d" stands for the number of checked items.
    QString KensuValueFormat() const { return m_kensuValueFormat; }
    void setKensuValueFormat(const QString& format);
    // Stored only.
    bool KeyUse() const { return m_keyUse; }
    void setKeyUse(bool value) { m_keyUse = value; }
    int KeyLength() const { return m_keyLength; }
    void setKeyLength(int value) { m_keyLength = value; }
    QString KeyDelimiter() const { return m_keyDelimiter; }
    void setKeyDelimiter(const QString& value) { m_keyDelimiter = value; }
    QString Version() const { return QStringLiteral("1.0.3"); }
    void setVersion(const QString&) {}
    // Several items may be checked; also enables the check-all entry.
    bool MultiSelect() const { return m_multiSelect; }
    void setMultiSelect(bool value);

    TNotifyEvent OnChange;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TNotifyEvent OnCloseUp;  // sender: the drop-down window
    TNotifyEvent OnClickCheck;
    TNotifyEvent OnPanelClick;
    TNotifyEvent OnButtonClick;
    TNotifyEvent OnClick;  // the list is about to open

    bool Checked(int index) const;
    int CheckedCount() const { return static_cast<int>(m_checkOrder.size()); }
    QString CheckedText() const;
    // What the closed control shows.
    QString DisplayText() const { return m_displayText; }

    // The drop-down button's picture: "DROPDOWN_NORMAL", "DROPDOWN_HOT", "DROPDOWN_PRESS" or
    // "DROPDOWN_GRAY".
    QString ButtonPicture() const { return m_picture; }
    QWidget* DropDownButton() const;
    QWidget* DisplayPanel() const;
    QWidget* DropDownWindow() const;
    QListWidget* CheckListBox() const { return m_list; }
    QAction* SelectAllAction() const { return m_selectAllAction; }
    QAction* DeSelectAllAction() const { return m_deSelectAllAction; }
    bool DroppedDown() const;
    // Lines of the last drop-down.
    int DropDownLineCount() const { return m_lastLines; }

    // A click on the drop-down button: opens the list.
    void DropDown();
    // Closes the list as its losing activation does.
    void CloseUp();
    // The context menu's entries.
    void SelectAll();
    void DeSelectAll();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Display;
    class Button;
    class Popup;

    void reloadItems();
    void showDisplayText();
    void layoutParts();
    void setPicture(const char* name);
    void itemChanged(QListWidgetItem* item);
    void closedUp();
    void buttonReleased(bool click);
    void panelClicked();
    void raise(const TNotifyEvent& handler, QObject* sender, const char* method) noexcept;
    QString itemText(int index) const;

    QStringList m_items;
    QString m_capSelectAll = QStringLiteral("&全て選択");
    QString m_capDeSelectAll = QStringLiteral("&選択解除");
    bool m_sorted = false;
    TCHBQuoteStyle m_quoteStyle = qsNone;
    int m_columns = 0;
    int m_dropDownLines = 15;
    QString m_emptyValue = QStringLiteral("未選択");
    bool m_sortDisplay = false;
    int m_dropDownWidth = 120;
    TCHBDispStyle m_dispStyle = dsKensu;
    QString m_kensuValueFormat = QStringLiteral("%d件選択");
    bool m_keyUse = false;
    int m_keyLength = 0;
    QString m_keyDelimiter = QStringLiteral(":");
    bool m_multiSelect = true;

    // Indexes of the checked items in the order in which they were checked: duplicate texts and
    // texts with commas count as the items they are.
    std::vector<int> m_checkOrder;
    QString m_displayText;
    QString m_picture = QStringLiteral("DROPDOWN_NORMAL");
    int m_lastLines = 0;
    bool m_entered = false;
    bool m_updatingChecks = false;
    bool m_destroying = false;
    Display* m_display = nullptr;
    Button* m_button = nullptr;
    Popup* m_popup = nullptr;
    QListWidget* m_list = nullptr;
    QAction* m_selectAllAction = nullptr;
    QAction* m_deSelectAllAction = nullptr;
};

}  // namespace controls
