#pragma once
// The handlers that forms and controls connect to application-wide signals
// (QApplication::focusChanged and the like). Such a signal goes on firing while a widget is being
// destroyed: QDialog's destructor hides the window and QWidget's deletes the children, and each
// step moves the focus, after the members of every class derived from QWidget are gone. A handler
// connected with the widget itself as its context is dropped only in ~QObject, so it would run on
// those remains. Connected through an AppSignalHandlers member, it ends when that member does:
// declare it as the last member of the class whose members its handlers use, so that it ends
// before any of them.
#include <QApplication>
#include <QObject>

#include <utility>

namespace controls {

class AppSignalHandlers {
public:
    AppSignalHandlers() = default;
    AppSignalHandlers(const AppSignalHandlers&) = delete;
    AppSignalHandlers& operator=(const AppSignalHandlers&) = delete;

    template <typename Signal, typename Handler>
    QMetaObject::Connection connect(Signal signal, Handler&& handler) {
        return QObject::connect(qApp, signal, &m_context, std::forward<Handler>(handler));
    }

private:
    QObject m_context;
};

}  // namespace controls
