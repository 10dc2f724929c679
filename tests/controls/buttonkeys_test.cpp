// Enter on a focused push button presses it, as Space does, in every kind of window the tool
// shows: a plain window (the wizard), a dialog, and a dialog whose buttons are not auto-default
// (where Enter used to press the default button instead). Nothing here installs the rule: the
// application object has it from its start.
#include "support.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct Window {
    std::unique_ptr<QWidget> widget;
    std::vector<QPushButton*> buttons;
    std::vector<int> clicks;
    QLineEdit* edit = nullptr;
};

Window makeWindow(bool dialog, bool autoDefault) {
    Window w;
    w.widget = dialog ? std::unique_ptr<QWidget>(new QDialog) : std::make_unique<QWidget>(nullptr, Qt::Window);
    w.widget->resize(320, 120);
    w.edit = new QLineEdit(w.widget.get());
    w.edit->setGeometry(10, 10, 200, 24);
    const char* captions[] = {"戻る", "次へ", "キャンセル"};
    w.clicks.assign(3, 0);
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(captions[i]), w.widget.get());
        b->setGeometry(10 + i * 100, 60, 90, 26);
        if (dialog) b->setAutoDefault(autoDefault);
        QObject::connect(b, &QPushButton::clicked, [&clicks = w.clicks, i] { ++clicks[static_cast<std::size_t>(i)]; });
        w.buttons.push_back(b);
    }
    w.buttons[1]->setDefault(true);
    w.widget->show();
    return w;
}

}  // namespace

TEST(ButtonKeys, EnterPressesTheFocusedButtonAsSpaceDoes) {
    struct Kind {
        const char* name;
        bool dialog, autoDefault;
    } const kinds[] = {
        {"a plain window", false, false},
        {"a dialog", true, true},
        {"a dialog whose buttons are not auto-default", true, false},
    };
    struct Key {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } const keys[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier},
        {"Enter of the keypad", Qt::Key_Enter, Qt::KeypadModifier},
        {"Space", Qt::Key_Space, Qt::NoModifier},
    };
    for (const Kind& kind : kinds) {
        for (const Key& key : keys) {
            for (int focused = 0; focused < 3; ++focused) {
                SCOPED_TRACE(std::string(kind.name) + ", " + key.name + " on button " + std::to_string(focused));
                Window w = makeWindow(kind.dialog, kind.autoDefault);
                QPushButton* b = w.buttons[static_cast<std::size_t>(focused)];
                b->setFocus(Qt::TabFocusReason);
                ASSERT_EQ(w.widget->focusWidget(), b);
                QTest::keyClick(b, key.key, key.modifiers);
                std::vector<int> want(3, 0);
                want[static_cast<std::size_t>(focused)] = 1;
                EXPECT_EQ(w.clicks, want);
            }
        }
    }
}

// The keys of other controls stay theirs: Enter in a field of a dialog presses its default button,
// as it did; a disabled button is not pressed; a held Enter presses once.
TEST(ButtonKeys, OtherControlsKeepTheirKeys) {
    {
        Window w = makeWindow(true, true);
        w.edit->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w.edit, Qt::Key_Return);
        EXPECT_EQ(w.clicks, (std::vector<int>{0, 1, 0})) << "the default button";
    }
    {
        Window w = makeWindow(false, false);
        w.buttons[0]->setFocus(Qt::TabFocusReason);
        w.buttons[0]->setEnabled(false);
        QTest::keyClick(w.buttons[0], Qt::Key_Return);
        EXPECT_EQ(w.clicks, (std::vector<int>{0, 0, 0}));
    }
    {
        Window w = makeWindow(false, false);
        w.buttons[2]->setFocus(Qt::TabFocusReason);
        QTest::keyPress(w.buttons[2], Qt::Key_Return);
        for (int i = 0; i < 3; ++i) {
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString("\r"), true);
            QApplication::sendEvent(w.buttons[2], &repeat);
        }
        QTest::keyRelease(w.buttons[2], Qt::Key_Return);
        EXPECT_EQ(w.clicks, (std::vector<int>{0, 0, 1}));
    }
}
