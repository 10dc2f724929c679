#pragma once
// TPrnColorSetBox: the four print colours (frame lines, ruled lines, heading rows, total rows),
// either the operator's general print colours or those of one report style.
#include "controls/TBSDI.h"

#include <QString>
#include <cstdint>
#include <string>

class QFrame;
class QLabel;
class QPushButton;

class TPrnColorSetBox : public controls::TBSDI {
    Q_OBJECT

public:
    explicit TPrnColorSetBox(QWidget* owner = nullptr);

    std::int32_t LineColor1 = 0, LineColor2 = 0, NetColor1 = 0, NetColor2 = 0;
    bool StyleColor = false;
    int PrepareMode = 0;
    std::string CustomColors;  // "ColorA=FFFFFF" ... lines of the colour dialog

    QFrame* pnlLineColor1;
    QFrame* pnlLineColor2;
    QFrame* pnlNetColor1;
    QFrame* pnlNetColor2;
    QPushButton* btnChange[4];
    QLabel* lblKankyoColor;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    void Prepare(int mode);
    void SetLineColor1(std::int32_t c);
    void SetLineColor2(std::int32_t c);
    void SetNetColor1(std::int32_t c);
    void SetNetColor2(std::int32_t c);
    void ShowColors();
    void btnLineColor1Click(int tag);
    void lblKankyoColorClick();
    void btnOKClick();
    void done(int r) override;

private:
    std::string customColorText();
    QFrame* panel(int tag) const;
    std::int32_t panelColor(int tag) const;
    void paint(int tag, std::int32_t c);
    std::int32_t m_panel[4] = {0, 0, 0, 0};
};
