#pragma once
// The process-form registry: screens that can be started by a process name register a factory
// under that name at start-up, and implement ISyoriForm, through which the starter hands over
// parameter lines of the form key=value and runs them. No widgets here: the forms are widgets of
// their own libraries and only meet the registry through ISyoriForm.
//
//   class TDataSentakuBox : public TBSDI, public ISyoriForm { ... };
//   static const bool registered = (RegisterSyoriForm<TDataSentakuBox>("QvDataSenkaku"), true);
//   int result = SyoriKidouProc("QvDataSenkaku", 1, "SyoriType=3\rJyokenSet=1");
#include <functional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

// The interface of a form started by process name.
class ISyoriForm {
public:
    virtual ~ISyoriForm() = default;
    // Runs the screen: modally when modal is set (the screen's result), else shows it and returns
    // at once.
    virtual int Execute(bool modal) = 0;
    // The parameter lines, each key=value. Common keys: SyoriType (processing type) and FormStyle
    // (see SyoriFormStyle).
    virtual void SetParams(const std::vector<std::string>& params) = 0;
};

// Makes a new form; nullptr when it cannot. A screen shown modelessly decides on closing whether
// it frees itself (for a widget, Qt::WA_DeleteOnClose); SyoriKidouProc frees a screen (a QObject)
// that it ran modally and that is still there, hidden, after its run.
using SyoriFormFactory = std::function<ISyoriForm*()>;

// Registers a form class under a process name. A class registered a second time keeps its first
// name; the second name is not recorded.
void RegisterSyoriForm(std::type_index formClass, std::string processName, SyoriFormFactory factory);
template <class Form>
void RegisterSyoriForm(std::string processName) {
    RegisterSyoriForm(std::type_index(typeid(Form)), std::move(processName),
                      []() -> ISyoriForm* { return new Form(); });
}

// A new form of the class registered under the name (compared without regard to letter case);
// nullptr when the name is not registered.
ISyoriForm* CreateSyoriForm(std::string_view processName);

// Starts the form registered under processName; mode 1 runs it modally. Result -1, and nothing
// else, when the name is empty or a start is in progress (the hourglass cursor shows). Otherwise
// the hourglass shows while the form is made and prepared; an unknown name shows
// "処理を起動するためのインターフェースが実装されていません。\rライブラリのロードに失敗した可能性があります。"
// and gives -1. The form gets the lines of paramText (split at CR, LF or CR LF) followed by
// "FormStyle=2" (mode 1) or "FormStyle=0", then runs; the result is Execute's. The cursor is the
// default one again while a modal form runs and after the call, also after an exception.
int SyoriKidouProc(std::string_view processName, int mode, std::string_view paramText);

// ---- Helpers for the forms ----

// The lines of a text, split at CR, LF or CR LF; a break at the very end starts no line.
std::vector<std::string> SyoriParamLines(std::string_view text);
// The value of the first line "key=value" whose key equals key without regard to letter case;
// empty when there is none.
std::string SyoriParamValue(const std::vector<std::string>& params, std::string_view key);

// FormStyle: absent or 0 an MDI child window, 1 an MDI frame window, 2 a normal window, any other
// value a stay-on-top window.
enum class TSyoriFormStyle { MDIChild, MDIForm, Normal, StayOnTop };
TSyoriFormStyle SyoriFormStyle(const std::vector<std::string>& params);
