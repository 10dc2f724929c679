/*
 * Lets the operator pick four print colours, shown as coloured panels, and hands them back in four
 * fields. Prepare paints the panels from those fields; a colour picked afterwards goes to m_panel,
 * and OK copies m_panel back to the fields. StyleColor decides where the result goes: when it is
 * clear, OK also writes the colours to SystemDef and saves them; when it is set, they stay in the
 * fields for the caller. It has to be set before Prepare, which shows or hides the reset link by
 * it. The custom colours of the colour dialog are loaded in ShowColors and stored again in done.
 */
#include "print/TPrnColorSetBox.h"

#include "core/datamodule.h"
#include "core/messages.h"
#include "core/accrecord.h"

#include <QColorDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <cstdio>

namespace {

// Colours are kept with red in the lowest byte, so 0x0000FF is red and 0xFF0000 is blue. fromQ
// packs the bytes in the same order, and the two must change together.
QColor toQ(std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    return QColor(u & 0xFF, (u >> 8) & 0xFF, (u >> 16) & 0xFF);
}
std::int32_t fromQ(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

}  // namespace

TPrnColorSetBox::TPrnColorSetBox(QWidget* owner) : controls::TBSDI(owner, controls::bsDialog) {
    setObjectName(QStringLiteral("PrnColorSetBox"));
    setWindowTitle(QStringLiteral("帳票色の選択"));
    resize(300, 230);
    const char* captions[] = {"枠線:", "縦横線:", "見出し行:", "合計行:"};
    // The positions in this array are the tags 0 to 3: panel() and m_panel follow the same order,
    // so a reordering here has to be made there and in the callers of paint as well.
    QFrame** panels[] = {&pnlLineColor1, &pnlLineColor2, &pnlNetColor1, &pnlNetColor2};
    for (int i = 0; i < 4; ++i) {
        auto* l = new QLabel(QString::fromUtf8(captions[i]), this);
        l->setGeometry(16, 16 + i * 36, 70, 24);
        QFrame* f = new QFrame(this);
        f->setFrameShape(QFrame::Box);
        f->setAutoFillBackground(true);
        f->setGeometry(90, 16 + i * 36, 110, 24);
        *panels[i] = f;
        btnChange[i] = new QPushButton(QStringLiteral("変更"), this);
        btnChange[i]->setGeometry(210, 16 + i * 36, 70, 24);
        btnChange[i]->setProperty("tag", i);
        connect(btnChange[i], &QPushButton::clicked, this, [this, i] { btnLineColor1Click(i); });
    }
    lblKankyoColor = new QLabel(QStringLiteral("<a href=\"#\">環境設定の色に戻す</a>"), this);
    lblKankyoColor->setGeometry(16, 160, 200, 22);
    connect(lblKankyoColor, &QLabel::linkActivated, this, [this] { lblKankyoColorClick(); });
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setGeometry(120, 192, 80, 28);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setGeometry(206, 192, 80, 28);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(ui::mrCancel); });
    // The general colours are the starting values, and nothing is painted yet. For a report style
    // the caller replaces them before Prepare.
    LineColor1 = SystemDef.PLineColor1;
    LineColor2 = SystemDef.PLineColor2;
    NetColor1 = SystemDef.NetColor1;
    NetColor2 = SystemDef.NetColor2;
    Initialized = true;
}

QFrame* TPrnColorSetBox::panel(int tag) const {
    QFrame* p[] = {pnlLineColor1, pnlLineColor2, pnlNetColor1, pnlNetColor2};
    return p[tag];
}

std::int32_t TPrnColorSetBox::panelColor(int tag) const { return m_panel[tag]; }

// Records the colour in m_panel as well as showing it, because OK reads m_panel and not the
// palette. The tag indexes two arrays unchecked, so it must be 0 to 3.
void TPrnColorSetBox::paint(int tag, std::int32_t c) {
    m_panel[tag] = c;
    QPalette p = panel(tag)->palette();
    p.setColor(QPalette::Window, toQ(c));
    panel(tag)->setPalette(p);
}

void TPrnColorSetBox::Prepare(int mode) {
    PrepareMode = mode;
    ShowColors();
    PositionPending = false;
}

void TPrnColorSetBox::SetLineColor1(std::int32_t c) { LineColor1 = c, paint(0, c); }
void TPrnColorSetBox::SetLineColor2(std::int32_t c) { LineColor2 = c, paint(1, c); }
void TPrnColorSetBox::SetNetColor1(std::int32_t c) { NetColor1 = c, paint(2, c); }
void TPrnColorSetBox::SetNetColor2(std::int32_t c) { NetColor2 = c, paint(3, c); }

void TPrnColorSetBox::ShowColors() {
    paint(0, LineColor1);
    paint(1, LineColor2);
    paint(2, NetColor1);
    paint(3, NetColor2);
    lblKankyoColor->setVisible(StyleColor);
    // Without a data module, or with nothing stored, sixteen white entries are built, so the loop
    // below reads the same form in both cases.
    CustomColors = DM ? DM->GetStyleColorStr(SystemDef.OpKey, "Pallet_CustomColor") : std::string();
    if (CustomColors.empty())
        for (char c = 'A'; c <= 'P'; ++c) CustomColors += std::string("Color") + c + "=FFFFFF\r";
    // "ColorA=" to "ColorP=": the dialog's sixteen custom colours, $BBGGRR in hexadecimal
    const QStringList lines = QString::fromStdString(CustomColors).split(QRegularExpression(QStringLiteral("[\r\n]+")));
    for (const QString& l : lines) {
        // The letter stands at position 5, '=' at 6 and the number from 7 on, hence the minimum
        // length of 8. "ColorB=FF" gives index 1 and the value 255, which is red. A line of
        // another shape is passed over and its slot stays as it was.
        if (!l.startsWith(QStringLiteral("Color")) || l.size() < 8 || l.at(6) != '=') continue;
        const int index = l.at(5).unicode() - 'A';
        bool ok = false;
        const int v = l.mid(7).toInt(&ok, 16);
        if (ok && index >= 0 && index < 16) QColorDialog::setCustomColor(index, toQ(v));
    }
}

std::string TPrnColorSetBox::customColorText() {
    std::string t;
    for (int i = 0; i < 16; ++i) {
        char buf[32];
        // %X writes no leading zeros, so plain red in the first slot becomes "ColorA=FF".
        // ShowColors reads the number to the end of the line and needs no fixed length.
        std::snprintf(buf, sizeof buf, "Color%c=%X\r", 'A' + i, static_cast<unsigned>(fromQ(QColorDialog::customColor(i))));
        t += buf;
    }
    return t;
}

void TPrnColorSetBox::btnLineColor1Click(int tag) {
    QColor c = QColorDialog::getColor(toQ(panelColor(tag)), this);
    // A cancelled colour dialog returns an invalid colour, and the panel then stays as it was. The
    // matching field follows on OK.
    if (c.isValid()) paint(tag, fromQ(c));
}

void TPrnColorSetBox::lblKankyoColorClick() {
    ui::MessageRequest q;
    q.kind = ui::MsgKind::Confirmation;
    q.text = "帳票の色を環境設定の色に戻します。\r\nよろしいですか？";
    q.buttons = ui::MsgButtons::YesNo;
    if (ui::showMessage(q) != ui::mrYes) return;
    lblKankyoColor->setStyleSheet(QStringLiteral("color: purple;"));
    // The setters change field and panel together, so m_panel already holds these values when OK
    // copies it back.
    SetLineColor1(SystemDef.PLineColor1);
    SetLineColor2(SystemDef.PLineColor2);
    SetNetColor1(SystemDef.NetColor1);
    SetNetColor2(SystemDef.NetColor2);
}

void TPrnColorSetBox::btnOKClick() {
    LineColor1 = m_panel[0];
    LineColor2 = m_panel[1];
    NetColor1 = m_panel[2];
    NetColor2 = m_panel[3];
    if (!StyleColor) {
        SystemDef.PLineColor1 = LineColor1;
        SystemDef.PLineColor2 = LineColor2;
        SystemDef.NetColor1 = NetColor1;
        SystemDef.NetColor2 = NetColor2;
        if (DM) DM->fnPutSysDef();
    }
    done(ui::mrOk);
}

// OK and Cancel both end here, so custom colours mixed in the colour dialog are kept even when the
// four print colours are given up.
void TPrnColorSetBox::done(int r) {
    CustomColors = customColorText();
    if (DM) DM->PutStyleColorStr(SystemDef.OpKey, "Pallet_CustomColor", CustomColors);
    controls::TBSDI::done(r);
}
