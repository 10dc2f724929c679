#pragma once
// The presenter that shows real boxes: the boxes of this library (TMessageBox2, TMessageBox) for
// their requests, and the standard message dialog for every other request.
#include "core/messages.h"

namespace controls {

class WidgetMessagePresenter : public ui::MessagePresenter {
public:
    int show(const ui::MessageRequest& request) override;
};

// Installs the widget presenter for the rest of the program (call once the QApplication exists).
void installMessagePresenter();

}  // namespace controls
