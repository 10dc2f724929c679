#pragma once
// The era date-time edit: a date, a time or both entered as small parts (era, year, month, day,
// AM/PM, hour, minute, second), each number followed by its caption. It converts between era
// years and calendar years, keeps the era list to the eras of its date range, checks the input
// when its value is read and lays itself out from its font.
//
// A mistake found while the value is read (or assigned) is reported in a message box, the part
// that holds it gets the focus, and the operation ends with the silent abort (EAbort, see
// silentabort.h): a click handler that reads DateTime simply stops there.
#include "controls/appsignals.h"
#include "controls/events.h"
#include "controls/keynavigation.h"
#include "core/calendar.h"
#include "platform/date.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>

class QComboBox;
class QLineEdit;

namespace controls {

enum TZelmarExDateEditStyle : uint8_t {
    desYearMonthDayHMS, desYearMonthDayHM, desYearMonthDayH, desYearMonthDay, desYearMonth, desYear,
    desHourMinuteSecond, desHourMinute, desHour,
};
enum TZelmarExYeardigitSet : uint8_t { yddigit2, yddigit4 };
enum TZelmarExRekiSet : uint8_t { rsSeireki, rsWareki, rsBoth };

// The texts of the input check.
namespace dateedit_msg {
inline constexpr const char* BadValue = "正しくない日付時刻型の値がセットされました．　　";
inline constexpr const char* AllEmpty = "入力欄が全て空白です．　　";
inline constexpr const char* SomeEmpty = "空白の入力欄があります．　　";
inline constexpr const char* TimeLimit11 = "時刻の入力可能な値は11時59分59秒までです．　　";
inline constexpr const char* TimeLimit23 = "時刻の入力可能な値は23時59分59秒までです．　　";
inline constexpr const char* BadTime = "時刻が正しくありません．　　";
inline constexpr const char* Before1873 = "1873年01月01日(明治6年01月01日)より前の日付は処理できません．　　";
inline constexpr const char* From2999 = "2999年以降は元号に変換できません．　　";
inline constexpr const char* BadDate = "日付が正しくありません（変換できません）．　　";
inline constexpr const char* BadDateTime = "日付または時刻が正しくありません．　　";
}  // namespace dateedit_msg

class TZelmarExDateEdit;

// A caption of a date edit, painted with a frame.
class TZelmarExDateEditLabel : public QWidget {
    Q_OBJECT

public:
    TZelmarExDateEditLabel(TZelmarExDateEdit* owner, const QString& caption);
    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TZelmarExDateEdit* m_owner;
    QString m_caption;
    QColor m_color;
};

class TZelmarExDateEdit : public QWidget {
    Q_OBJECT

public:
    enum Part { ptEra, ptYear, ptMonth, ptDay, ptAmpm, ptHour, ptMinute, ptSecond };

    explicit TZelmarExDateEdit(QWidget* parent = nullptr);

    // The range of the value; day 0 when unset (assigning day 0 unsets).
    Date MinDate() const;
    void setMinDate(Date date);
    Date MaxDate() const;
    void setMaxDate(Date date);
    TZelmarExDateEditStyle EditStyle() const { return m_editStyle; }
    void setEditStyle(TZelmarExDateEditStyle style);
    bool EditGengo() const { return m_editGengo; }
    void setEditGengo(bool on);
    bool EditAmpm() const { return m_editAmpm; }
    void setEditAmpm(bool on);
    QColor LabelColor() const { return m_labelColor; }
    void setLabelColor(const QColor& color);
    // Captions 1 to 6: LabelYear, LabelMonth, LabelDay, LabelHour, LabelMinute, LabelSecond.
    QString Label(int index) const;
    void setLabel(int index, const QString& caption);
    int SpaceWidth() const { return m_spaceWidth; }
    void setSpaceWidth(int pixels);
    TZelmarExYeardigitSet Yeardigit() const { return m_yeardigit; }
    void setYeardigit(TZelmarExYeardigitSet digits);
    bool UseWarekiTable() const { return m_useWarekiTable; }
    void setUseWarekiTable(bool on);
    bool AutoSelect() const { return m_autoSelect; }
    void setAutoSelect(bool on) { m_autoSelect = on; }
    bool CanEmpty() const { return m_canEmpty; }
    void setCanEmpty(bool on) { m_canEmpty = on; }
    TZelmarExRekiSet Gengo() const { return m_gengo; }
    // Reads the parts first (which may report and abort), then switches the calendar.
    void setGengo(TZelmarExRekiSet gengo);
    QColor DisableColor() const { return m_disableColor; }
    void setDisableColor(const QColor& color);
    QColor DisableFontColor() const { return m_disableFontColor; }
    void setDisableFontColor(const QColor& color);
    bool DropDownKey() const { return m_dropDownKey; }
    void setDropDownKey(bool on) { m_dropDownKey = on; }
    bool EnterNext() const { return m_enterNext; }
    void setEnterNext(bool on) { m_enterNext = on; }
    bool ExitCheck() const { return m_exitCheck; }
    void setExitCheck(bool on) { m_exitCheck = on; }
    bool DisplayError() const { return m_displayError; }
    void setDisplayError(bool on) { m_displayError = on; }
    QColor FocusedColor() const { return m_focusedColor; }
    void setFocusedColor(const QColor& color) { m_focusedColor = color; }
    QString DialogCaption() const { return m_dialogCaption; }
    void setDialogCaption(const QString& caption) { m_dialogCaption = caption; }
    // Whether the parts are tab stops (the control itself never is).
    bool TabStop() const { return m_tabStop; }
    void setTabStop(bool on);
    QColor Color() const { return m_color; }
    void setColor(const QColor& color);

    // The value read from the parts: day 0 when empty or not after 1899-12-30. A mistake is
    // reported and ends the caller with EAbort.
    Date DateTime();
    // Shows a value (clamped into MinDate..MaxDate; day 0 clears the parts).
    void setDateTime(Date value);
    // Takes the eras from this table (newest first) from now on.
    void SetWarekiTable(const TGengoArray& table);

    // The parts, for owners that place hints or look at them.
    QWidget* part(Part which) const;
    QComboBox* eraPart() const { return m_era; }
    QComboBox* ampmPart() const { return m_ampm; }
    QLineEdit* numberPart(Part which) const;
    TZelmarExDateEditLabel* label(int index) const;
    bool isPartShown(Part which) const;
    QStringList eraItems() const;
    int rowHeight() const { return m_rowHeight; }

    TKeyPressEvent OnKeyPress;
    TKeyEvent OnKeyDown;
    TNotifyEvent OnChange;
    TNotifyEvent OnClick;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

    QSize sizeHint() const override;

protected:
    virtual void PartKeyPress(QObject* sender, QChar& key);
    virtual void PartKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift);
    virtual void PartChange(QObject* sender);
    virtual void PartClick(QObject* sender);
    virtual void PartEnter(QObject* sender);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Era {
        QString name;
        Date start;
        int offset = 0;  // calendar year of the era's first year
    };

    void createParts();
    void layoutParts(bool clear);
    void clearParts();
    void showValue();
    void readParts();
    void rebuildEraList();
    void restrictEraTable();
    void applyColors();
    void paintPart(QWidget* part, const QColor& background);
    Date clamp(Date value) const;
    bool hasDateParts() const;
    bool hasTimeParts() const;
    bool usesTable() const { return m_useWarekiTable && !m_restricted.empty(); }
    const std::vector<Era>& eras() const;
    QWidget* firstPart() const;
    [[noreturn]] void report(const char* text, QWidget* focusPart);
    void onFocusChanged(QWidget* old, QWidget* now);
    void setPartsFocusable(bool on);

    QComboBox* m_era = nullptr;
    QComboBox* m_ampm = nullptr;
    std::array<QLineEdit*, 8> m_numbers{};  // by Part; null for the two drop-downs
    std::array<TZelmarExDateEditLabel*, 6> m_labels{};

    Date m_value;
    Date m_minDate, m_maxDate;
    TZelmarExDateEditStyle m_editStyle = desYearMonthDay;
    bool m_editGengo = true;
    bool m_editAmpm = false;
    QColor m_labelColor;
    int m_spaceWidth = 7;
    TZelmarExYeardigitSet m_yeardigit = yddigit4;
    bool m_useWarekiTable = false;
    bool m_autoSelect = true;
    bool m_canEmpty = true;
    TZelmarExRekiSet m_gengo = rsWareki;
    QColor m_disableColor;
    QColor m_disableFontColor;
    bool m_dropDownKey = true;
    bool m_enterNext = true;
    bool m_exitCheck = false;
    bool m_displayError = true;
    QColor m_focusedColor;
    QString m_dialogCaption;
    bool m_tabStop = true;
    QColor m_color;

    std::vector<Era> m_loaded;      // the table given by SetWarekiTable
    std::vector<Era> m_restricted;  // its eras within MinDate..MaxDate
    int m_rowHeight = 0;
    bool m_inLayout = false;
    bool m_inside = false;       // the focus is in one of the parts
    bool m_savedTabStop = true;  // TabStop as it was when the focus came in
    AppSignalHandlers m_appSignals;  // last: its handlers end before the members above
};

}  // namespace controls
