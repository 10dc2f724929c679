/*
 * Shows a small dialog with four number fields, two margins and two spacing corrections, and keeps
 * the accepted numbers for the caller to read. A setter puts a value into its field by way of the
 * up-down beside it. The dialog filters the events of the fields: unsuitable keys are dropped, and
 * a number out of range is corrected when the field loses focus, with a note saying why. OK
 * corrects once more and closes only if nothing had to be changed, so the operator sees a
 * corrected number before it is used.
 */
#include "print/Tfmyohaku.h"

#include "print/TEdit512.h"
#include "print/marginvalues.h"

#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QStringList>
#include <algorithm>

namespace {

// The small picture of the directions: where the page moves for positive numbers, in 0.1 mm.
// Drawn line by line so that the whole picture shows whatever the face's line spacing.
class DirectionPicture : public QWidget {
public:
    explicit DirectionPicture(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("Memo1"));
        setFocusPolicy(Qt::NoFocus);
    }
    static QStringList lines() {
        return {QStringLiteral("・→"), QStringLiteral("　↓ (1/10)mm"), QStringLiteral("　・・・・"),
                QStringLiteral("　・・・・")};
    }
    // The fixed pitch is shared by sizeHint and paintEvent: four lines need 4 * 13 + 2 = 54
    // pixels.
    static constexpr int kLineHeight = 13;
    QSize sizeHint() const override {
        int w = 0;
        for (const QString& l : lines()) w = std::max(w, fontMetrics().horizontalAdvance(l));
        return {w + 2, kLineHeight * static_cast<int>(lines().size()) + 2};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        int y = 0;
        for (const QString& l : lines()) {
            // The rectangle is 2 pixels taller than the pitch, which leaves room for slightly
            // higher characters; neighbouring rectangles overlap by that much.
            p.drawText(QRect(0, y, width(), kLineHeight + 2), Qt::AlignLeft | Qt::AlignVCenter, l);
            y += kLineHeight;
        }
    }
};

const char* fieldName(int which) {
    switch (which) {
        case 0: return "上余白";
        case 1: return "左余白";
        case 2: return "縦補正";
        default: return "横補正";
    }
}

}  // namespace

// The buddy is kept as a plain pointer and used when an arrow is clicked, so the field has to be
// created first and live as long as this widget.
TUpDown512::TUpDown512(QWidget* parent, TEdit512* buddy, int min, int max, int step)
    : QWidget(parent), m_buddy(buddy), m_min(min), m_max(max), m_step(step) {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    auto* up = new QToolButton(this);
    auto* down = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    // The arrows take no focus, so a click on them leaves the cursor in the field and does not set
    // off the correction made on leaving it.
    up->setFocusPolicy(Qt::NoFocus);
    down->setFocusPolicy(Qt::NoFocus);
    lay->addWidget(up);
    lay->addWidget(down);
    resize(16, 20);
    // Steps from the text in the field and not from m_pos, so a number typed by hand counts. With
    // 95 in a margin field, up by 10 gives 105, which setPosition holds at 100.
    auto stepBy = [this](int d) { setPosition(MarginFieldValue(m_buddy->text().toStdString()) + d); };
    connect(up, &QToolButton::clicked, this, [=, this] { stepBy(m_step); });
    connect(down, &QToolButton::clicked, this, [=, this] { stepBy(-m_step); });
}

void TUpDown512::setPosition(int v) {
    m_pos = std::clamp(v, m_min, m_max);
    m_buddy->setText(QString::number(m_pos));
}

Tfmyohaku::Tfmyohaku(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("fmyohaku"));
    setWindowTitle(QStringLiteral("設定"));
    QFont f(QStringLiteral("Noto Sans CJK JP"));
    f.setPixelSize(12);
    setFont(f);
    // A widget that is not yet shown gets its resize event when it is shown. By then Panel1 and
    // lblNote exist, which resizeEvent uses without a check.
    resize(235, 320);
    GroupBox2 = new QGroupBox(QStringLiteral("余白設定"), this);
    GroupBox2->setGeometry(14, 9, 210, 136);
    Label1 = new QLabel(QStringLiteral("逆方向はマイナス （max=100）"), GroupBox2);
    Label1->move(12, 113);
    Label1->adjustSize();
    auto* memo = new DirectionPicture(GroupBox2);
    memo->setGeometry(88, 56, std::max(89, memo->sizeHint().width()), memo->sizeHint().height());
    Memo1 = memo;
    GroupBox3 = new QGroupBox(QStringLiteral("行間隔・文字間隔"), this);
    GroupBox3->setGeometry(12, 160, 210, 81);
    auto label = [](QWidget* p, const char* t, int x, int y) {
        auto* l = new QLabel(QString::fromUtf8(t), p);
        l->move(x, y);
    };
    label(GroupBox3, "縦補正", 36, 29);
    label(GroupBox3, "横補正", 36, 53);
    label(GroupBox3, "(1/10) ％", 144, 30);
    label(GroupBox3, "(max=50)", 144, 57);
    auto field = [this](QWidget* parent, int x, int y) {
        auto* e = new TEdit512(parent);
        e->setGeometry(x, y, 30, 20);
        e->setMaxLength(3);
        e->setText(QStringLiteral("0"));
        e->setAlignmentStyle(Qt::AlignRight);
        // With the input method off, digits arrive as plain key presses, which eventFilter can
        // judge one at a time.
        e->setAttribute(Qt::WA_InputMethodEnabled, false);
        // Routes the field's focus and key events to eventFilter, where the checks on typing and
        // leaving are made.
        e->installEventFilter(this);
        return e;
    };
    edTop = field(GroupBox2, 28, 68);
    edLeft = field(GroupBox2, 88, 33);
    edVert = field(GroupBox3, 89, 25);
    edHorz = field(GroupBox3, 89, 49);
    // The ranges given to the up-downs match the limits in correct, 100 for margins and 50 for
    // corrections, and have to be changed together with them.
    UpDown1 = new TUpDown512(GroupBox2, edLeft, -100, 100, 10);
    UpDown1->move(119, 28);
    UpDown2 = new TUpDown512(GroupBox2, edTop, -100, 100, 10);
    UpDown2->move(58, 68);
    UpDown3 = new TUpDown512(GroupBox3, edVert, -50, 50, 1);
    UpDown3->move(119, 25);
    UpDown4 = new TUpDown512(GroupBox3, edHorz, -50, 50, 1);
    UpDown4->move(119, 49);
    setTabOrder(edTop, edLeft);
    setTabOrder(edLeft, edVert);
    setTabOrder(edVert, edHorz);
    lblNote = new QLabel(this);
    lblNote->setObjectName(QStringLiteral("lblNote"));
    lblNote->setWordWrap(true);
    lblNote->setStyleSheet(QStringLiteral("color: #C00000;"));
    auto* panel = new QFrame(this);
    Panel1 = panel;
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(0, height() - 33, 235, 33);
    Button1 = new QPushButton(QStringLiteral("ＯＫ"), panel);
    Button1->setGeometry(80, 2, 75, 25);
    // Without auto-default, Return pressed in a field does not trigger OK.
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

void Tfmyohaku::setTopMargin(int v) {
    // m_top starts at 0 and the field at "0", so skipping an equal value leaves the two in
    // agreement.
    if (v == m_top) return;
    m_top = v;
    UpDown2->setPosition(v);
}

void Tfmyohaku::setLeftMargin(int v) {
    if (v == m_left) return;
    m_left = v;
    UpDown1->setPosition(v);
}

// Takes 1000 plus the correction, the form Button1Click stores, and RatioPosition turns it into
// the number for the field. Unlike setTopMargin, it sets the field even when the value is
// unchanged.
void Tfmyohaku::setVertRatio(int v) {
    m_vert = v;
    UpDown3->setPosition(RatioPosition(v));
}

void Tfmyohaku::setHorzRatio(int v) {
    m_horz = v;
    UpDown4->setPosition(RatioPosition(v));
}

bool Tfmyohaku::correct(TEdit512* e) {
    const bool margin = e == edTop || e == edLeft;
    const int limit = margin ? 100 : 50;
    const QString typed = e->text();
    e->setText(QString::fromStdString(ClampedMarginText(typed.toStdString(), limit)));
    // The texts are compared: a 75 in a correction field, limited to 50, counts as changed and
    // gets the note, while a 30 ends here.
    if (e->text() == typed) return false;
    const int which = e == edTop ? 0 : e == edLeft ? 1 : e == edVert ? 2 : 3;
    lblNote->setText(QStringLiteral("%1は %2 ～ %3 の範囲です。%4 を %5 にしました。")
                         .arg(QString::fromUtf8(fieldName(which)))
                         .arg(-limit)
                         .arg(limit)
                         .arg(typed, e->text()));
    return true;
}

void Tfmyohaku::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    // the button row stays at the bottom whether the spacing group is shown or not
    Panel1->setGeometry(0, height() - 33, width(), 33);
    // At the opening height of 320 the button row starts at 287 and the note covers 247 to 285,
    // just below the spacing group, which ends at 241.
    lblNote->setGeometry(14, height() - 33 - 40, width() - 28, 38);
}

void Tfmyohaku::ED_TOPExit(TEdit512* e) {
    // The correction comes first, so the number read next is the one the field shows.
    correct(e);
    int v = MarginFieldValue(e->text().toStdString());
    if (e == edTop) m_top = v;
    else if (e == edLeft) m_left = v;
    else if (e == edVert) m_vert = v;
    else m_horz = v;
}

void Tfmyohaku::Button1Click() {
    // the fields as they stand, corrected to their limits as leaving them would; a number
    // changed only now is shown with its reason before OK takes it
    bool changed = false;
    // correct stands before the || so that it runs for the remaining fields too; the other way
    // round, the first change would end the checking.
    for (TEdit512* e : {edTop, edLeft, edVert, edHorz}) changed = correct(e) || changed;
    // A mouse click on OK first takes the focus from the field, and that correction leaves nothing
    // to change here. m_holdOk remembers it: with 150 typed as a margin, the first click shows 100
    // and the note, and the second click accepts.
    if (changed || m_holdOk) {
        m_holdOk = false;
        return;
    }
    m_top = MarginFieldValue(edTop->text().toStdString());
    m_left = MarginFieldValue(edLeft->text().toStdString());
    // The corrections are returned as tenths of a per cent around 1000: 5 in the field becomes
    // 1005, that is 100.5 per cent.
    m_vert = MarginFieldValue(edVert->text().toStdString()) + 1000;
    m_horz = MarginFieldValue(edHorz->text().toStdString()) + 1000;
    accept();
}

bool Tfmyohaku::eventFilter(QObject* o, QEvent* e) {
    auto* ed = qobject_cast<TEdit512*>(o);
    if (ed && e->type() == QEvent::FocusOut) {
        // left by clicking OK: the correction is shown before OK takes it
        const bool toOk = Button1->underMouse();
        const QString before = ed->text();
        ED_TOPExit(ed);
        if (ed->text() != before && toOk) m_holdOk = true;
    }
    if (ed && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        QString t = k->text();
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) return false;
        // Keys without text, such as the arrows, and control characters other than backspace skip
        // the filter, so moving the cursor and shortcuts keep working.
        if (!t.isEmpty() && (t.at(0).unicode() >= 32 || t.at(0) == '\b')) {
            // A character outside ASCII is passed as 0x7F, since cutting it to one byte could make
            // it look like a digit: U+0130 would become 0x30, which is '0'.
            char c = t.at(0).unicode() < 128 ? static_cast<char>(t.at(0).unicode()) : '\x7f';
            // Tells the filter that the key would replace the whole text, so that it can be judged
            // as the start of a new number. Returning true below swallows a refused key.
            bool whole = ed->hasSelectedText() && ed->selectedText() == ed->text();
            if (!FilterSignedIntegerKey(c, ed->text().toStdString(), whole)) return true;
        }
    }
    return QDialog::eventFilter(o, e);
}
