/*
 * Asks a yes/no question about overwriting relay data that differs, and leaves the reply in the
 * static Answer. The constructor resets Answer and lays out fixed texts plus four empty labels for
 * the caller to fill; each button handler then writes Answer and closes the dialog. Because Answer
 * is static, it can still be read after the box is gone, until the next box is constructed.
 */
#include "comm/TfmHikakuMess2.h"

#include "controls/dpiscale.h"

#include <QLabel>
#include <QPushButton>

bool TfmHikakuMess2::Answer = false;
TfmHikakuMess2* fmHikakuMess2 = nullptr;

TfmHikakuMess2::TfmHikakuMess2(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("fmHikakuMess2"));
    setWindowTitle(QStringLiteral("確認"));
    // Overwriting another company's data is agreed to only with "はい".
    Answer = false;
    auto s = [this](int v) { return controls::scaleFrom96(v, this); };
    resize(s(456), s(190));
    auto label = [&](const QString& text, int x, int y, const char* color = nullptr) {
        auto* l = new QLabel(text, this);
        l->setGeometry(s(x), s(y), s(420), s(18));
        if (color) l->setStyleSheet(QStringLiteral("color: %1;").arg(QString::fromLatin1(color)));
        return l;
    };
    Label1 = label(QStringLiteral("中継サーバーに下記相違点のあるデータが存在します。"), 16, 12);
    Label3 = label(QStringLiteral("パスワードが違います。"), 32, 36);
    Label4 = label(QStringLiteral("商号が違います。"), 32, 56);
    // The blue and maroon labels start empty and sit in pairs under the headings for the trade
    // name and the accounting period.
    Label5 = label(QString(), 48, 74, "blue");
    Label6 = label(QString(), 48, 92, "maroon");
    Label7 = label(QStringLiteral("会計期間が違います。"), 32, 110);
    Label8 = label(QString(), 48, 128, "blue");
    Label9 = label(QString(), 48, 146, "maroon");
    Label2 = label(QStringLiteral("このまま送信して上書きしてもいいですか？"), 16, 166);
    Button1 = new QPushButton(QStringLiteral("はい"), this);
    Button2 = new QPushButton(QStringLiteral("いいえ"), this);
    Button1->setGeometry(s(260), s(150), s(84), s(26));
    Button2->setGeometry(s(356), s(150), s(84), s(26));
    // Enter answers "いいえ" unless the focus has been moved to the other button.
    Button2->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TfmHikakuMess2::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfmHikakuMess2::Button2Click);
}

void TfmHikakuMess2::Button1Click() {
    Answer = true;
    accept();
}

void TfmHikakuMess2::Button2Click() {
    // Esc reaches reject() without passing here and relies on the reset in the constructor.
    Answer = false;
    reject();
}
