#pragma once
// Helpers of the controls tests: a presenter that answers, and a way to act on a modal dialog
// once exec() has put it up.
#include "core/messages.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

namespace controls_test {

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

}  // namespace controls_test
