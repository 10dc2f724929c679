/*
 * Runs a progress window from stored settings: caption, message, label position and animation
 * choice are kept in members and also applied to an open window, so they can be set before or
 * after Show. Show builds a new window, then either runs the OnShow work inside exec or disables
 * the parent and returns with the window up. In the second case the caller ends with Close, which
 * enables the parent again. The window and parent references are QPointers that turn null when the
 * widget dies, hence the tests before use.
 */
#include "controls/TxAnimeProgressDialog.h"

#include "controls/ProgressSpinner.h"
#include "controls/TxProgressForm.h"
#include "controls/dpiscale.h"
#include "controls/eventguard.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <chrono>
#include <thread>

namespace controls {

TxAnimeProgressDialog::TxAnimeProgressDialog(QObject* owner) : QObject(owner) {}

TxAnimeProgressDialog::~TxAnimeProgressDialog() {
    // Covers destruction between Show and Close; without this the parent would stay disabled.
    if (m_disabledParent) m_disabledParent->setEnabled(true);
    delete m_window.data();
}

void TxAnimeProgressDialog::setCaption(const QString& caption) {
    m_caption = caption;
    if (m_window) m_window->setWindowTitle(caption);
}

void TxAnimeProgressDialog::setInfoLabel(const QString& text) {
    m_infoLabel = text;
    if (!m_window) return;
    m_window->Label()->setText(text);
    // Paints at once instead of waiting for the event loop, which does not run while the caller's
    // work holds the thread.
    m_window->repaint();
    QThread::msleep(1);
}

void TxAnimeProgressDialog::setLabelPosition(TxLabelPosition position) {
    m_labelPosition = position;
    if (m_window) layoutWindow();
}

void TxAnimeProgressDialog::setCommonAVI(TCommonAVI avi) {
    m_commonAvi = avi;
    if (m_window) m_window->Animate()->setVisible(animationAsked());
}

void TxAnimeProgressDialog::setAviFile(const QString& fileName) {
    m_aviFile = fileName;
    m_aviAsked = !fileName.isEmpty();
    if (!m_window) return;
    // Only the name is dropped. m_aviAsked stays true, so the spinner still shows for a missing
    // file.
    if (!m_aviFile.isEmpty() && !QFileInfo::exists(m_aviFile)) m_aviFile.clear();
    m_window->Animate()->setVisible(animationAsked());
}

bool TxAnimeProgressDialog::animationAsked() const { return m_commonAvi != aviNone || m_aviAsked; }

bool TxAnimeProgressDialog::AnimeActive() const { return m_window && m_window->Animate()->isActive(); }

void TxAnimeProgressDialog::setAnimeActive(bool on) {
    if (m_window) m_window->Animate()->setActive(on && animationAsked());
}

void TxAnimeProgressDialog::PlayAnime(bool on) {
    if (!m_window) return;
    if (animationAsked()) m_window->Animate()->setActive(on);
    m_window->repaint();
}

void TxAnimeProgressDialog::buildWindow(QWidget* form) {
    // A second Show without Close must not leave the earlier window behind.
    releaseWindow();
    // Not a child of the owner: disabling the owner's window must leave this one usable. The owner
    // becomes the transient parent instead, as the window system's owner window.
    m_window = new TxProgressForm(nullptr);
    if (m_parent) {
        m_window->setFont(form ? form->font() : m_parent->font());
        // Forces the native window into being; windowHandle() is null before that and the
        // transient parent could not be set.
        m_window->winId();
        if (QWindow* owner = m_parent->windowHandle()) m_window->windowHandle()->setTransientParent(owner);
    }
    m_window->setWindowTitle(m_caption);
    const auto s = [this](int v) { return scaleFrom96(v, m_parent ? m_parent.data() : nullptr); };
    m_window->setFixedSize(s(380), s(100));

    ProgressSpinner* anim = m_window->Animate();
    anim->setGeometry(s(20), s(16), s(32), s(32));
    if (!m_aviFile.isEmpty() && !QFileInfo::exists(m_aviFile)) m_aviFile.clear();
    anim->setVisible(animationAsked());

    QLabel* label = m_window->Label();
    label->setText(m_infoLabel);
    label->setGeometry(s(60), s(24), s(300), label->fontMetrics().height());

    // Cleared for each new window, so a cancel from an earlier run does not stop the next one.
    m_cancelRequested = false;
    if (m_cancelBtnShow) {
        auto* cancel = new QPushButton(QStringLiteral("キャンセル"), m_window);
        cancel->setObjectName(QStringLiteral("btnCancel"));
        cancel->setGeometry(s(152), s(67), s(76), s(23));
        // The click just sets a flag. The working code has to poll CancelRequested and stop by
        // itself.
        connect(cancel, &QPushButton::clicked, this, [this] { m_cancelRequested = true; });
        m_window->setCancelButton(cancel);
    }
    layoutWindow();
}

void TxAnimeProgressDialog::layoutWindow() {
    if (!m_window) return;
    const auto s = [this](int v) { return scaleFrom96(v, m_window.data()); };
    ProgressSpinner* anim = m_window->Animate();
    QLabel* label = m_window->Label();
    const int labelHeight = label->fontMetrics().height();
    anim->move(s(20), s(16));
    label->setGeometry(m_labelPosition == xlpRight ? s(60) : s(20), m_labelPosition == xlpRight ? s(24) : s(52),
                       s(300), labelHeight);
    // With no button the bottom row is free, so the content is centred vertically. Unscaled, a
    // height of 100 gives half = 50: the spinner goes to 30 and the label to 42 on the right or 70
    // below.
    if (!m_window->CancelButton()) {
        const int half = m_window->height() / 2;
        anim->move(anim->x(), half - s(20));
        label->move(label->x(), m_labelPosition == xlpRight ? half - s(8) : half + s(20));
    }
    m_window->repaint();
}

void TxAnimeProgressDialog::centreOnScreen(bool onTop) {
    const QScreen* screen = m_parent && m_parent->screen() ? m_parent->screen() : QGuiApplication::primaryScreen();
    QRect frame = m_window->frameGeometry();
    if (screen) frame.moveCenter(screen->availableGeometry().center());
    // Changing a window flag hides a visible window in Qt, so this has to come before show().
    if (onTop) m_window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    m_window->move(frame.topLeft());
}

void TxAnimeProgressDialog::placeOverParent() {
    const QRect ref = m_parent ? m_parent->frameGeometry() : QRect();
    // A missing, hidden or empty parent gives nothing to centre on, so the screen is used and the
    // window kept on top.
    if (!m_parent || ref.isEmpty() || !m_parent->isVisible()) return centreOnScreen(true);
    QRect frame = m_window->frameGeometry();
    // A parent 800 wide at left 100 puts a 380 wide window at 100 + 420 / 2 = 310.
    frame.moveTo(ref.left() + (ref.width() - frame.width()) / 2, ref.top() + (ref.height() - frame.height()) / 2);
    m_window->move(frame.topLeft());
}

void TxAnimeProgressDialog::releaseWindow() {
    if (!m_window) return;
    TxProgressForm* w = m_window;
    // Cleared before hiding, so code that runs during hide() already finds no window.
    m_window = nullptr;
    w->hide();
    delete w;
}

void TxAnimeProgressDialog::settle() {
    // Let the window paint, then give it a moment on screen; no messages meanwhile.
    QCoreApplication::processEvents();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    while (std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TxAnimeProgressDialog::Show(QWidget* form) {
    // The top-level window is taken, as disabling has to reach the whole form and not one control
    // in it.
    if (form) m_parent = form->window();
    // Without a form the kept parent stays when it still exists (a QPointer drops a gone one).
    buildWindow(form);
    m_running = true;
    PlayAnime(true);

    if (OnShow) {
        m_onShowError = nullptr;
        centreOnScreen(false);
        QPointer<TxProgressForm> window = m_window;
        // Exceptions must not pass through Qt's event loop, so one from the handler is stored here
        // and thrown again after exec has returned and the window is deleted.
        m_window->RunOnShow = [this, window] {
            try {
                if (OnShow) OnShow(window.data());
            } catch (...) {
                m_onShowError = std::current_exception();
            }
        };
        m_window->exec();
        // Runs before releaseWindow, so the handler still gets the window as its sender.
        if (OnClose) guardHandler("TxAnimeProgressDialog.OnClose", [this] { OnClose(m_window.data()); });
        releaseWindow();
        m_running = false;
        settle();
        if (m_onShowError) {
            std::exception_ptr error = m_onShowError;
            m_onShowError = nullptr;
            std::rethrow_exception(error);
        }
        return;
    }

    if (m_parent) {
        placeOverParent();
        m_parent->setEnabled(false);
        // Remembered apart from m_parent, which setParentHandle may change before Close.
        m_disabledParent = m_parent;
    } else {
        centreOnScreen(true);
    }
    m_window->show();
    settle();
}

void TxAnimeProgressDialog::Close() {
    // If the parent was changed after Show, both the new one and the one disabled then are
    // enabled.
    if (m_parent) m_parent->setEnabled(true);
    if (m_disabledParent && m_disabledParent != m_parent) m_disabledParent->setEnabled(true);
    m_disabledParent = nullptr;
    m_running = false;
    releaseWindow();
}

}  // namespace controls
