#pragma once
// The application's main form (the wizard window in this tool), which the base dialog form
// places its dialogs over and measures saved positions against. The start-up sets it; none is
// set in tests of single dialogs, which are then placed on the screen.
class QWidget;

namespace controls {

void SetApplicationMainForm(QWidget* form);
// The main form, or nullptr when none is set (or it has been destroyed).
QWidget* ApplicationMainForm();

}  // namespace controls
