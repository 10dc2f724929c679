#pragma once
// Helpers of the controls tests: a presenter that answers, and a way to act on a modal dialog
// once exec() has put it up.
#include "core/messages.h"
#include "tests/support/tempdir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace controls_test {

// Pictures a test takes of its widgets (that they draw at all) go into a folder of the test's
// own, removed with it.
class Pictures {
public:
    bool save(QWidget& w, const char* name) const {
        return w.grab().save(QString::fromStdString((m_dir.path() / (std::string(name) + ".png")).string()));
    }

private:
    testsupport::TempDir m_dir{"rendo-pictures"};
};

class ScriptedPresenter : public ui::MessagePresenter {
public:
    std::vector<ui::MessageRequest> seen;
    std::function<int(const ui::MessageRequest&)> answer;
    int show(const ui::MessageRequest& r) override {
        seen.push_back(r);
        return answer ? answer(r) : r.defaultResult;
    }
};

// Installs a presenter for one test and puts the previous one back.
class PresenterScope {
public:
    explicit PresenterScope(ui::MessagePresenter* p) : m_previous(ui::messagePresenter()) { ui::setMessagePresenter(p); }
    ~PresenterScope() { ui::setMessagePresenter(m_previous); }

private:
    ui::MessagePresenter* m_previous;
};

// Runs action on the next modal dialog (other than `notThis`) as soon as it is up. A dialog the
// action leaves open is closed after a few seconds, so that a failing test cannot hang.
inline void whenModal(std::function<void(QDialog*)> action, QWidget* notThis = nullptr) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog && dialog != notThis && dialog->isVisible()) {
            timer->stop();
            timer->deleteLater();
            QPointer<QDialog> guard(dialog);
            QTimer::singleShot(5000, [guard] {
                if (guard && guard->isVisible()) guard->done(-1);
            });
            action(dialog);
            return;
        }
        if (++*tries > 1000) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// Whether the memo shows the whole of its text, wrapped as it is: no scrolling, and the last line
// ends inside the visible area. Measured now: the pending layout requests of the window settle
// its width first, but no timer, input or activation runs in between, so nothing else (a focus
// change that puts another control's hint in) can change the text before it is measured, however
// slowly the events come.
inline bool showsAllLines(QPlainTextEdit* memo) {
    QCoreApplication::sendPostedEvents();
    QTextCursor end(memo->document());
    end.movePosition(QTextCursor::End);
    return memo->verticalScrollBar()->maximum() == 0 && memo->verticalScrollBar()->value() == 0 &&
           memo->cursorRect(end).bottom() < memo->viewport()->height();
}

// Whether the focused control draws its focus frame as the form stands: its picture differs from
// the one drawn with the form marked as not changed by the keyboard (the style's frame-less look).
inline bool drawsFocusFrame(QWidget* control) {
    QWidget* window = control->window();
    const bool byKeyboard = window->testAttribute(Qt::WA_KeyboardFocusChange);
    const QImage shown = control->grab().toImage();
    window->setAttribute(Qt::WA_KeyboardFocusChange, false);
    const QImage plain = control->grab().toImage();
    window->setAttribute(Qt::WA_KeyboardFocusChange, byKeyboard);
    return control->hasFocus() && shown != plain;
}

// Whether a button's caption (with its check mark or radio dot) fits inside the button.
inline bool captionFits(const QAbstractButton* button) { return button->sizeHint().width() <= button->width(); }

}  // namespace controls_test
