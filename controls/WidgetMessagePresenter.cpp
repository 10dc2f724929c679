/*
 * Answers a message request by its source name and the current exchange: one of the library's own
 * boxes if the exchange holds its object, otherwise the standard dialog. Without a QApplication no
 * widget is created.
 */
#include "controls/WidgetMessagePresenter.h"

#include "controls/StandardMessageDialog.h"
#include "controls/TMessageBox.h"
#include "controls/TMessageBox2.h"
#include "controls/TxCheckBox.h"
#include "controls/mainform.h"
#include "core/messageexchange.h"

#include <QApplication>
#include <cstdio>

namespace controls {

int WidgetMessagePresenter::show(const ui::MessageRequest& request) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // No screens in this process: say it on standard error and take the default answer.
        std::fprintf(stderr, "%s\n", request.text.c_str());
        if (request.defaultResult != ui::mrNone) return request.defaultResult;
        // No default given: the first custom button answers, or mrOk if there are none.
        return request.customButtons.empty() ? ui::mrOk : request.customButtons.front().result;
    }
    const MessageExchange exchange = currentMessageExchange();
    if (request.source == "TMessageBox2" && exchange.message2) {
        TMessageBox2 box(boxOwnerWindow());
        box.Prepare(*exchange.message2);
        const int result = box.exec();
        // The box is local, so its check state is copied to the caller's object before it goes.
        exchange.message2->AgreeChecked = box.btnAgree->isChecked();
        return result;
    }
    if (request.source == "TMessageBox" && exchange.messageBox) return exchange.messageBox->execBox();
    StandardMessageDialog box(request, boxOwnerWindow());
    return box.exec();
}

void installMessagePresenter() {
    // Static, because only its address is handed over; repeated calls install the same object.
    static WidgetMessagePresenter presenter;
    ui::setMessagePresenter(&presenter);
}

}  // namespace controls
