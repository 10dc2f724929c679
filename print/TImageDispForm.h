#pragma once
// TImageDispForm: the print preview. It shows a print-data file page by page over its form,
// drawn by the page renderer at the screen's scale as the current printer would put it out,
// with zoom (50 % to 200 %), page moves, printing of the whole report or the shown page, the
// printer set-up and the margins form. PreviewRun opens it modally for a settings block.
#include "print/previewfiles.h"

#include <QDialog>
#include <QFrame>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TK512DEF;
class QLabel;
class QScrollArea;
class QToolButton;
class QPushButton;
class Tfmyohaku;
class TImageDispForm;

// The printable area of the sheet: paints the shown page.
class TImagePaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TImagePaintBox(TImageDispForm* form, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    TImageDispForm* m_form;
};

class TImageDispForm : public QDialog {
    Q_OBJECT

public:
    // callerBlock: the block the caller passed (its report-button switches are read there).
    explicit TImageDispForm(const TK512DEF& callerBlock, QWidget* parent = nullptr);
    ~TImageDispForm() override;

    int CloseCode = 0;
    double XS = 96 / 254.0, YS = 96 / 254.0;
    std::vector<std::string> Orientations;
    std::unique_ptr<Tfmyohaku> Margins;

    QToolButton *CloseButton, *PrintButton, *PrintSetupButton, *SB_MARGIN, *ZoomJustButton, *SpeedButton3, *ZoomInButton,
        *ZoomOutButton, *PgJump, *TopPage, *PrevPage, *NextPage, *LastPage, *CurrentPage, *ImageOut, *ImageOpen,
        *ImageOpenCancel;
    QLabel *DispZoom, *WherePage;
    QPushButton *PrevPaper, *NextPaper;
    QScrollArea* ImagePaintScrollBox;
    QFrame* PaperPanel;
    TImagePaintBox* ImagePaintBox;
    bool PaintAttached = true;

    // The set-up of the first activation; the layout; painting the shown page.
    void FormCreate();
    void FormResize();
    void ImagePaintBoxPaint(QPainter& painter);
    void ApplyPageOrientation();
    void refreshWherePage();
    // Zoom and page moves.
    void ZoomInButtonClick();
    void ZoomOutButtonClick();
    void SpeedButton3Click();
    void ZoomJustButtonClick();
    void Top_PageClick();
    void DispPrev();
    void DispNext();
    void Bottom_PageClick();
    void PgJumpClick();
    void gotoPage(int page);  // the page box's answer, ignored outside 1 to the page count
    // Printing and settings.
    void PrintButtonClick();
    void CurrentPageClick();
    void PrintSetupButtonClick();
    void SB_MARGINClick();
    // Saved preview files.
    void ImageSave_Click(const std::string& chosenFile = {});
    void ImageOpen_Click(const std::string& chosenFile = {});
    void ImageOpenCancel_Click();
    // The opening's second part: shows a saved file that ReadSavedPreview passed whole, or, when
    // it fails part-way (the file or its form changed since the check, or cannot be read again),
    // puts back the files and settings shown before, shows the message and raises the error.
    void openSaved(const std::string& file, const SavedPreviewSettings& s);

    int dragX = 0, dragY = 0;

protected:
    void showEvent(QShowEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* e) override;

private:
    bool fitZoom();
    void zoomDisp();
    void guarded(const char* context, const std::function<void()>& body);
    // Page totals, page box, form version and definitions and orientations of the shown files.
    void renewShownFiles();

    bool m_created = false;
    bool m_fitted = false;
    SavedPreviewSettings m_saved;
};

// Opens the preview for the block (K512Def or a caller's own); the close code: -1 previous
// report, 1 next report, 0 closed (or not shown).
int PreviewRun(TK512DEF& block);
