#pragma once
// Small helpers the data-set operations of the data-selection screen share: the lined boxes
// (information and confirmation), the detail lines of a row and the progress window that
// closes however an operation ends.
#include "controls/TxAnimeProgressDialog.h"
#include "controls/TxProgressForm.h"
#include "core/TMessage2InfoRec.h"
#include "core/messages.h"
#include "core/accrecord.h"
#include "dataselect/TDataSentakuBox.h"
#include "dataselect/datalistrec.h"

#include <QString>
#include <initializer_list>
#include <string>

namespace sentakuops {

// The lines of a text split at "\r" into the box's lines.
inline int box2(int kind, const std::string& text) {
    controls::TMessage2InfoRec rec;
    controls::InitMessage2InfoRec(kind, rec);
    std::size_t line = 0, start = 0;
    while (line < rec.Lines.size() && start < text.size()) {
        const auto end = text.find('\r', start);
        rec.Lines[line++].Text = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return controls::ShowMessageBox2(rec);
}
inline void info(const std::string& text) { box2(2, text); }
inline bool confirm(const std::string& text) { return box2(3, text) == ui::mrOk; }
inline int yesNo(const std::string& text) {
    controls::TMessage2InfoRec rec;
    controls::InitMessage2InfoRec(3, rec);
    rec.Buttons = 1 | 2;  // はい, いいえ
    std::size_t line = 0, start = 0;
    while (line < rec.Lines.size() && start < text.size()) {
        const auto end = text.find('\r', start);
        rec.Lines[line++].Text = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return controls::ShowMessageBox2(rec);
}

// The progress window of an operation; Close() may come early (a box is shown), the destructor
// closes it in any case.
class Progress {
public:
    Progress(TDataSentakuBox& box, const char* caption, const char* line, bool animation = false) : m_box(box) {
        auto* p = box.xAnimeProgressDialog1;
        p->setCaption(QString::fromUtf8(caption));
        p->setInfoLabel(QString::fromUtf8(line));
        if (animation) p->setAviFile(QString::fromStdString(JoinPath(SystemDef.ProgramDir, "progress.avi")));
        p->setCancelBtnShow(false);
        p->Show(&box);
        m_open = true;
    }
    ~Progress() {
        Close();
        m_box.activateWindow();
    }
    void Label(const char* line) {
        if (!m_open) {
            m_box.xAnimeProgressDialog1->Show(&m_box);
            m_open = true;
        }
        m_box.xAnimeProgressDialog1->setInfoLabel(QString::fromUtf8(line));
    }
    void Close() {
        if (m_open) m_box.xAnimeProgressDialog1->Close();
        m_open = false;
    }

private:
    TDataSentakuBox& m_box;
    bool m_open = false;
};

}  // namespace sentakuops
