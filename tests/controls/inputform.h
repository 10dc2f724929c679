#pragma once
// A dialog for the input controls' tests: a plain edit, the control under test, another plain
// edit, and a default button that counts its presses.
#include <QApplication>
#include <QDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace controls_test {

template <typename Control>
struct InputForm {
    QDialog dialog;
    QLineEdit* first = new QLineEdit(&dialog);
    Control* control = new Control(&dialog);
    QLineEdit* last = new QLineEdit(&dialog);
    QPushButton* ok = new QPushButton("OK", &dialog);
    int defaultPresses = 0;

    InputForm() {
        auto* layout = new QVBoxLayout(&dialog);
        for (QWidget* w : std::initializer_list<QWidget*>{first, control, last, ok}) layout->addWidget(w);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, [this] { ++defaultPresses; });
        dialog.show();
        dialog.activateWindow();
        // Focus follows only once the window is active, which may take a while on a busy machine.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
    QWidget* focused() const { return QApplication::focusWidget(); }
    void focusControl() {
        first->setFocus(Qt::OtherFocusReason);
        control->setFocus(Qt::TabFocusReason);
    }
    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target ? target : static_cast<QWidget*>(control), key, mods);
    }
};

// Types text as key presses; characters beyond ASCII come as key events with text only.
inline void typeText(QWidget* w, const QString& text) {
    for (QChar ch : text) {
        if (ch.unicode() < 128) {
            QTest::keyClick(w, ch.toLatin1());
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

// An input-method composition: pre-edit steps, then the commit.
inline void compose(QWidget* w, std::initializer_list<const char*> preedits, const char* commit) {
    for (const char* p : preedits) {
        QInputMethodEvent e(QString::fromUtf8(p), {});
        QApplication::sendEvent(w, &e);
    }
    QInputMethodEvent done;
    done.setCommitString(QString::fromUtf8(commit));
    QApplication::sendEvent(w, &done);
}

}  // namespace controls_test
