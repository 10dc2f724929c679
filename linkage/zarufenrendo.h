#pragma once
// The program entry of the tool: the start locks, the command line and its answer, the wizard
// window's creation and initialisation, the message loop and the end. zarufen-rendo's main() and
// the developer command rendo-drive both run it.
#include <functional>

class TForm1;

namespace linkage {

// The program's file name; the application information file lies beside it in the program folder.
inline constexpr const char* kProgramFileName = "zarufen-rendo";

struct ProgramOptions {
    // Install the presenters that show real message boxes, file dialogs and the password box.
    // A driver installs its own before the call and clears this.
    bool installWidgetPresenters = true;
    // Called once the window exists and has passed its creation and initialisation, just before
    // it is shown (drivers attach to it here).
    std::function<void(TForm1&)> onWindowReady;
};

// Runs the tool with the program's arguments (argv[0] is the program). Returns the exit status:
// the answer (0 file created, 1 cancelled, 2 failed); 2 whenever the start stops.
int RunZarufenRendo(int argc, char** argv, const ProgramOptions& options = {});

// What the tool installs before its window: the screens started by their process names, the data
// list's print engine and the communication screen's web analysis upload. RunZarufenRendo calls it.
void InstallProgramServices();

// The data module of the application (DM) with the data-set write-back installed; created by the
// window's initialisation, destroyed when the program ends.
void CreateApplicationDataModule();
void DestroyApplicationDataModule();

}  // namespace linkage
