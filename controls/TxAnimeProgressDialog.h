#pragma once
// A waiting window for long work: an animation, a one-line message and, when wanted, a Cancel
// button. Two uses:
//  - modeless: Show(owner), do the work while setting InfoLabel, Close(); the owner's window is
//    disabled until Close (or until this component is destroyed);
//  - modal: assign OnShow; Show opens the window modally, runs OnShow once it is on screen, closes
//    it when the handler returns, and throws the handler's exception again after the window is gone.
// The clip of the original is replaced by a spinner painted here; it runs whenever an animation
// is asked for (CommonAVI or an AviFile), and a missing file never stops the window.
#include "controls/events.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>

class QWidget;

namespace controls {

class TxProgressForm;

enum TxLabelPosition { xlpRight, xlpBottom };
// The standard animations of the animation control (all drawn by the one spinner).
enum TCommonAVI {
    aviNone, aviFindFolder, aviFindFile, aviFindComputer, aviCopyFiles, aviCopyFile, aviRecycleFile,
    aviEmptyRecycle, aviDeleteFile,
};

class TxAnimeProgressDialog : public QObject {
    Q_OBJECT

public:
    explicit TxAnimeProgressDialog(QObject* owner = nullptr);
    ~TxAnimeProgressDialog() override;

    // The progress window while it exists.
    TxProgressForm* Handle() const { return m_window; }
    // The window to disable and centre over; Show sets it from the owner form.
    QWidget* ParentHandle() const { return m_parent; }
    void setParentHandle(QWidget* window) { m_parent = window; }

    QString Caption() const { return m_caption; }
    void setCaption(const QString& caption);
    QString InfoLabel() const { return m_infoLabel; }
    void setInfoLabel(const QString& text);
    TxLabelPosition LabelPosition() const { return m_labelPosition; }
    void setLabelPosition(TxLabelPosition position);
    TCommonAVI CommonAVI() const { return m_commonAvi; }
    void setCommonAVI(TCommonAVI avi);
    // On an open window a name whose file does not exist is cleared.
    QString AviFile() const { return m_aviFile; }
    void setAviFile(const QString& fileName);
    bool AnimeActive() const;
    void setAnimeActive(bool on);
    bool CancelBtnShow() const { return m_cancelBtnShow; }
    void setCancelBtnShow(bool on) { m_cancelBtnShow = on; }

    TNotifyEvent OnShow;   // work run inside the modal window; Sender is the window
    TNotifyEvent OnClose;  // the progress window closed at the end of the modal work

    bool Running() const { return m_running; }
    bool CancelRequested() const { return m_cancelRequested; }

    void Show(QWidget* form = nullptr);
    void Close();
    void PlayAnime(bool on);

private:
    void buildWindow(QWidget* form);
    void layoutWindow();
    void placeOverParent();
    void centreOnScreen(bool onTop);
    bool animationAsked() const;
    void releaseWindow();
    static void settle();

    QPointer<TxProgressForm> m_window;
    QPointer<QWidget> m_parent;
    QPointer<QWidget> m_disabledParent;  // the window this component disabled
    QString m_caption;
    QString m_infoLabel;
    TxLabelPosition m_labelPosition = xlpRight;
    TCommonAVI m_commonAvi = aviNone;
    QString m_aviFile;
    bool m_aviAsked = false;  // an AviFile was named, whether or not it exists
    bool m_cancelBtnShow = true;
    bool m_running = false;
    bool m_cancelRequested = false;
    std::exception_ptr m_onShowError;
};

}  // namespace controls
