#pragma once
// Tfmyohaku: the margins form of the preview. Top and left margin shift the printed page
// (0.1 mm, -100 to 100); the vertical and horizontal corrections stretch or shrink it when the
// printer's paper is the report's own (tenths of a per cent, read back as 1000 + correction).
#include <QDialog>

class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class TEdit512;
class Tfmyohaku;

// The up-down beside a number field: its arrows step the field's number within a range.
class TUpDown512 : public QWidget {
    Q_OBJECT
public:
    TUpDown512(QWidget* parent, TEdit512* buddy, int min, int max, int step);
    int position() const { return m_pos; }
    void setPosition(int v);  // clamped to the range; sets the field's text

private:
    TEdit512* m_buddy;
    int m_min, m_max, m_step, m_pos = 0;
};

class Tfmyohaku : public QDialog {
    Q_OBJECT

public:
    explicit Tfmyohaku(QWidget* owner = nullptr);

    int TopMargin() const { return m_top; }
    int LeftMargin() const { return m_left; }
    int VertRatio() const { return m_vert; }
    int HorzRatio() const { return m_horz; }
    void setTopMargin(int v);
    void setLeftMargin(int v);
    void setVertRatio(int v);
    void setHorzRatio(int v);

    QGroupBox* GroupBox2 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QWidget* Memo1 = nullptr;  // the picture of the directions beside the margin fields
    QLabel* Label1 = nullptr;
    QFrame* Panel1 = nullptr;
    QPushButton* Button1 = nullptr;
    // Says why a field's number was changed on leaving it (empty when nothing was changed).
    QLabel* lblNote = nullptr;
    TEdit512* edTop = nullptr;
    TEdit512* edLeft = nullptr;
    TEdit512* edVert = nullptr;
    TEdit512* edHorz = nullptr;
    TUpDown512* UpDown1 = nullptr;  // left margin
    TUpDown512* UpDown2 = nullptr;  // top margin
    TUpDown512* UpDown3 = nullptr;  // vertical correction
    TUpDown512* UpDown4 = nullptr;  // horizontal correction

    void ED_TOPExit(TEdit512* field);
    void Button1Click();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // Corrects the field to its limits; true (and the note says why) when its number changed.
    bool correct(TEdit512* field);

    int m_top = 0, m_left = 0, m_vert = 0, m_horz = 0;
    bool m_holdOk = false;  // a correction made as OK was pressed: the note is shown first
};
