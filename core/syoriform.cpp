#include "core/syoriform.h"

#include "core/messages.h"
#include "platform/text.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>

#include <charconv>
#include <mutex>

namespace {

struct Entry {
    std::type_index formClass;
    std::string name;
    SyoriFormFactory factory;
};

// Filled once by the registering screens at start-up; lives until the end of the process.
std::vector<Entry>& registry() {
    static std::vector<Entry> entries;
    return entries;
}

// Our own mark of a start in progress, for a process without a cursor (no GUI application).
bool g_starting = false;

bool hourglassShows() {
    if (g_starting) return true;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    const QCursor* c = QGuiApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

// The hourglass from construction until release() or the end of the scope.
class Hourglass {
public:
    Hourglass() {
        g_starting = true;
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            m_cursor = true;
        }
    }
    ~Hourglass() { release(); }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
    void release() {
        if (m_cursor) QGuiApplication::restoreOverrideCursor();
        m_cursor = false;
        g_starting = false;
    }

private:
    bool m_cursor = false;
};

}  // namespace

void RegisterSyoriForm(std::type_index formClass, std::string processName, SyoriFormFactory factory) {
    for (const Entry& e : registry())
        if (e.formClass == formClass) return;
    registry().push_back(Entry{formClass, std::move(processName), std::move(factory)});
}

ISyoriForm* CreateSyoriForm(std::string_view processName) {
    for (const Entry& e : registry())
        if (text::equalsNoCase(e.name, processName)) return e.factory ? e.factory() : nullptr;
    return nullptr;
}

int SyoriKidouProc(std::string_view processName, int mode, std::string_view paramText) {
    if (processName.empty() || hourglassShows()) return -1;
    Hourglass hourglass;
    ISyoriForm* form = CreateSyoriForm(processName);
    if (!form) {
        hourglass.release();
        ui::showError("処理を起動するためのインターフェースが実装されていません。\rライブラリのロードに失敗した可能性があります。");
        return -1;
    }
    std::vector<std::string> params = SyoriParamLines(paramText);
    params.push_back(std::string("FormStyle=") + (mode == 1 ? "2" : "0"));
    form->SetParams(params);
    // A running screen shows the normal cursor and may start further screens itself.
    hourglass.release();
    // A modal screen is its caller's to free, and no caller but this one has it. One that freed
    // itself on closing (Qt::WA_DeleteOnClose) is gone already; one still shown frees itself when
    // it closes, as a modeless one does.
    QPointer<QObject> screen(dynamic_cast<QObject*>(form));
    const int result = form->Execute(mode == 1);
    if (mode == 1 && screen && !screen->property("visible").toBool()) delete form;
    return result;
}

std::vector<std::string> SyoriParamLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::string SyoriParamValue(const std::vector<std::string>& params, std::string_view key) {
    for (const std::string& line : params) {
        std::size_t eq = line.find('=');
        if (eq != std::string::npos && text::equalsNoCase(std::string_view(line).substr(0, eq), key))
            return line.substr(eq + 1);
    }
    return {};
}

TSyoriFormStyle SyoriFormStyle(const std::vector<std::string>& params) {
    const std::string v = text::trim(SyoriParamValue(params, "FormStyle"));
    if (v.empty()) return TSyoriFormStyle::MDIChild;
    int n = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || p != v.data() + v.size()) return TSyoriFormStyle::StayOnTop;
    switch (n) {
        case 0: return TSyoriFormStyle::MDIChild;
        case 1: return TSyoriFormStyle::MDIForm;
        case 2: return TSyoriFormStyle::Normal;
        default: return TSyoriFormStyle::StayOnTop;
    }
}
