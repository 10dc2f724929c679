#pragma once
// TfmHikakuMess2 ("確認"): asked before a relay send overwrites a slot that holds data of another
// company or period, or under another password. The caller fills and places the labels, runs it
// modally and reads Answer: true only for "はい"; a box closed any other way answers "いいえ".
#include <QDialog>

class QLabel;
class QPushButton;

class TfmHikakuMess2 : public QDialog {
    Q_OBJECT

public:
    explicit TfmHikakuMess2(QWidget* parent = nullptr);

    static bool Answer;

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label9;
    QPushButton* Button1;
    QPushButton* Button2;

    void Button1Click();
    void Button2Click();
};

extern TfmHikakuMess2* fmHikakuMess2;
