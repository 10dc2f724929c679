#pragma once
// TKalto512: the component through which a report is printed. The caller sets its properties,
// opens a print-data file, writes texts, lines and boxes page by page, closes the file and asks
// for a preview or a print; the component copies its properties into a settings block and hands
// it to the preview or print-job entry.
//
// The file is written to a temporary name beside DataFile and renamed over it when it is
// closed; after a failed write the close keeps the previous file. Texts are written in CP932;
// a character CP932 cannot hold fails the write (EInOutError).
#include "print/k512def.h"

#include <QObject>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace platform {
class AtomicFile;
}

// An input or output failure of the print-data file.
class EInOutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

class TKalto512 : public QObject {
    Q_OBJECT

public:
    explicit TKalto512(QObject* owner = nullptr);
    ~TKalto512() override;

    // ---- Properties (lengths in 0.1 mm, colours $BBGGRR) ----
    const std::string& DataFile() const { return m_dataFile; }
    void setDataFile(const std::string& v) { m_dataFile = v; }
    const std::string& FormFile() const { return m_formFile; }
    void setFormFile(const std::string& v) { m_formFile = v; }
    const std::string& Title() const { return m_title; }
    void setTitle(const std::string& v) { m_title = v; }
    void setDocTitle(const std::string& v) { m_docTitle = v; }
    const std::string& OcrFontName() const { return m_ocrFontName; }
    // Only an installed font's name is taken; empty picks the default again.
    void setOcrFontName(const std::string& v);

    std::int32_t OcrGreen() const { return m_ocr[0]; }
    void setOcrGreen(std::int32_t v) { m_ocr[0] = v; }
    std::int32_t OcrBlue() const { return m_ocr[1]; }
    void setOcrBlue(std::int32_t v) { m_ocr[1] = v; }
    std::int32_t OcrBrown() const { return m_ocr[2]; }
    void setOcrBrown(std::int32_t v) { m_ocr[2] = v; }
    std::int32_t OcrPink() const { return m_ocr[3]; }
    void setOcrPink(std::int32_t v) { m_ocr[3] = v; }
    std::int32_t OcrOrange() const { return m_ocr[4]; }
    void setOcrOrange(std::int32_t v) { m_ocr[4] = v; }
    std::int32_t OcrViolet() const { return m_ocr[5]; }
    void setOcrViolet(std::int32_t v) { m_ocr[5] = v; }
    std::int32_t OcrPurple() const { return m_ocr[6]; }
    void setOcrPurple(std::int32_t v) { m_ocr[6] = v; }

    int Orientation() const { return m_orientation; }
    void setOrientation(int v) { if (v == 0 || v == 1) m_orientation = v; }
    int PaperSize() const { return m_paperSize; }
    void setPaperSize(int v) { m_paperSize = v; }
    int OutPutPaper() const { return m_outPutPaper; }
    void setOutPutPaper(int v) { m_outPutPaper = v; }
    const std::string& PaperName() const { return m_paperName; }
    void setPaperName(const std::string& v) { m_paperName = v; }
    int LeftMargin() const { return m_leftMargin; }
    void setLeftMargin(int v) { m_leftMargin = v; }
    int TopMargin() const { return m_topMargin; }
    void setTopMargin(int v) { m_topMargin = v; }
    int EvenLeftMargin() const { return m_evenLeftMargin; }
    void setEvenLeftMargin(int v) { m_evenLeftMargin = v; }
    int LeftCorrect() const { return m_leftCorrect; }
    void setLeftCorrect(int v) { m_leftCorrect = v; }
    int TopCorrect() const { return m_topCorrect; }
    void setTopCorrect(int v) { m_topCorrect = v; }
    int FormLeftMargin() const { return m_formLeftMargin; }
    void setFormLeftMargin(int v) { m_formLeftMargin = v; }
    int FormTopMargin() const { return m_formTopMargin; }
    void setFormTopMargin(int v) { m_formTopMargin = v; }
    int PageNo() const { return m_pageNo; }
    void setPageNo(int v) { m_pageNo = v; }
    bool PrintFom() const { return m_printFom; }
    void setPrintFom(bool v) { m_printFom = v; }
    bool PrnDlg() const { return m_prnDlg; }
    void setPrnDlg(bool v) { m_prnDlg = v; }
    int Copie() const { return m_copie; }
    void setCopie(int v) { if (v >= 1 && v <= 99) m_copie = v; }
    int PrinterNum() const { return m_printerNum; }
    void setPrinterNum(int v) { m_printerNum = v; }
    int BinNum() const { return m_binNum; }
    void setBinNum(int v) { m_binNum = v; }
    std::int32_t NetColor1() const { return m_netColor1; }
    void setNetColor1(std::int32_t v) { m_netColor1 = v; }
    std::int32_t NetColor2() const { return m_netColor2; }
    void setNetColor2(std::int32_t v) { m_netColor2 = v; }
    std::int32_t UserColor1() const { return m_userColor1; }
    void setUserColor1(std::int32_t v) { m_userColor1 = v; }
    std::int32_t UserColor2() const { return m_userColor2; }
    void setUserColor2(std::int32_t v) { m_userColor2 = v; }
    int Zoom() const { return m_zoom; }
    void setZoom(int v) { if (v >= 5 && v <= 20) m_zoom = v; }
    bool SizeChange() const { return m_sizeChange; }
    void setSizeChange(bool v) { m_sizeChange = v; }
    int PaperLength() const { return m_paperLength; }
    void setPaperLength(int v) { m_paperLength = v; }
    int PaperWidth() const { return m_paperWidth; }
    void setPaperWidth(int v) { m_paperWidth = v; }
    int Scale() const { return m_scale; }
    void setScale(int v) { if (v >= 50 && v <= 150) m_scale = v; }
    int PrintQuality() const { return m_printQuality; }
    void setPrintQuality(int v) { if (v >= -4 && v <= -1) m_printQuality = v; }
    int ColorMode() const { return m_colorMode; }
    void setColorMode(int v) { m_colorMode = (v == 1 || v == 2) ? v : 0; }
    int Duplex() const { return m_duplex; }
    void setDuplex(int v) { if (v >= 1 && v <= 3) m_duplex = v; }
    int Collate() const { return m_collate; }
    void setCollate(int v) { if (v == 0 || v == 1) m_collate = v; }
    int VRATIO() const { return m_vRatio; }
    void setVRATIO(int v) { m_vRatio = ratioOf(v); }
    int HRATIO() const { return m_hRatio; }
    void setHRATIO(int v) { m_hRatio = ratioOf(v); }
    bool ModeSw() const { return m_modeSw; }
    void setModeSw(bool v) { m_modeSw = v; }
    bool Permit() const { return m_permit; }
    void setPermit(bool v) { m_permit = v; }
    int PosCenter() const { return m_posCenter; }
    void setPosCenter(int v) { m_posCenter = v; }
    bool CurrentPage() const { return m_currentPage; }
    void setCurrentPage(bool v) { m_currentPage = v; }
    bool ImageOut() const { return m_imageOut; }
    void setImageOut(bool v) { m_imageOut = v; }
    int LineMaxCount() const { return m_lineMaxCount; }
    void setLineMaxCount(int v) { m_lineMaxCount = v; }
    bool DelFile() const { return m_delFile; }
    void setDelFile(bool v) { m_delFile = v; }
    int BlankPage() const { return m_blankPage; }
    void setBlankPage(int v) { m_blankPage = v; }
    bool GrayScale() const { return m_grayScale; }
    void setGrayScale(bool v) { m_grayScale = v; }
    bool PageBango() const { return m_pageBango; }
    void setPageBango(bool v) { m_pageBango = v; }
    int PageBangoLeft() const { return m_pageBangoLeft; }
    void setPageBangoLeft(int v) { m_pageBangoLeft = v; }
    int PageBangoTop() const { return m_pageBangoTop; }
    void setPageBangoTop(int v) { m_pageBangoTop = v; }
    const std::string& PageBangoFormat() const { return m_pageBangoFormat; }
    // One or two "%d" that format the page (and the page count); any other format switches page
    // numbers off and restores "(%d/%d)". Never raises.
    void setPageBangoFormat(const std::string& v);
    const std::string& PageBangoFontName() const { return m_pageBangoFontName; }
    void setPageBangoFontName(const std::string& v) { m_pageBangoFontName = v; }
    int PageBangoFontSize() const { return m_pageBangoFontSize; }
    void setPageBangoFontSize(int v) { m_pageBangoFontSize = v; }
    TAlignment PageBangoAlignment() const;
    void setPageBangoAlignment(TAlignment v);
    void setPrevPaperButton(bool v) { m_prevPaperButton = v; }
    void setNextPaperButton(bool v) { m_nextPaperButton = v; }
    int PreviewCloseNum() const { return m_previewCloseNum; }
    // The number of "%d" markers of the page-number format (0, 1 or 2).
    int PageBangoMarkers() const { return m_markers; }

    // ---- Writing ----
    // With useTempName, DataFile becomes a new file "~<hex>.TMP" in DataFile's folder. Then
    // the file is rewritten and its header written.
    void OpenDataFile(bool useTempName);
    // The signature line and header block, once per opened file.
    void WriteHeader();
    void WriteText(int x, int y, const std::string& text, const std::string& font, int size, const std::string& style,
                   const std::string& color, const std::string& background, const std::string& alignment, int width);
    void WriteTextRecord(int x, int y, const std::string& text, const std::string& font, int size, const std::string& style,
                         const std::string& color, const std::string& background, const std::string& alignment,
                         int centerFlag, int width);
    void WriteLine(int x1, int y1, int x2, int y2, int width, int penStyle, const std::string& color, bool fine);
    void WriteBox(int x1, int y1, int x2, int y2, int width, int penStyle, const std::string& penColor,
                  const std::string& brushColor, int brushStyle);
    void EndPage();
    void CloseDataFile();
    bool isOpen() const { return static_cast<bool>(m_file); }

    // ---- Output ----
    // Fills K512Def and shows the preview; true when the user asked for the previous or the
    // next report.
    bool Preview();
    // Fills a block of its own and runs the print job; true when the job ran.
    bool Print();

    // The text of a TEXT record as WriteTextRecord prepares it: ";" becomes ":", and with a
    // width (bytes of CP932) and an alignment other than "CENTER" it is padded or cut.
    static std::string PrepareText(const std::string& text, const std::string& alignment, int width);
    // The settings block as Preview and Print fill it.
    void FillBlock(TK512DEF& block) const;

private:
    static int ratioOf(int v);
    void writeRecord(const std::string& line);
    void flush();
    void afterOutput(const TK512DEF& block);

    std::string m_dataFile, m_formFile, m_title, m_docTitle, m_ocrFontName;
    std::int32_t m_ocr[7];
    int m_orientation = 0, m_paperSize = 9, m_outPutPaper = 0;
    std::string m_paperName = "A4";
    int m_leftMargin = 0, m_topMargin = 0, m_evenLeftMargin = 0, m_leftCorrect = 0, m_topCorrect = 0;
    int m_formLeftMargin = 0, m_formTopMargin = 0, m_pageNo = 1;
    bool m_printFom = true, m_prnDlg = true;
    int m_copie = 1, m_printerNum = -1, m_binNum = 0;
    std::int32_t m_netColor1 = 0xC0C0C0, m_netColor2 = 0xC0C0C0, m_userColor1 = 0, m_userColor2 = 0;
    int m_zoom = 10;
    bool m_sizeChange = false;
    int m_paperLength = 2970, m_paperWidth = 2100, m_scale = 100, m_printQuality = 0, m_colorMode = 0;
    int m_duplex = 0, m_collate = 0, m_vRatio = 1000, m_hRatio = 1000;
    bool m_modeSw = false, m_permit = true;
    int m_posCenter = 0;
    bool m_currentPage = true, m_imageOut = false;
    int m_lineMaxCount = 0;
    bool m_delFile = true;
    int m_blankPage = 0;
    bool m_grayScale = false, m_pageBango = false;
    int m_pageBangoLeft = 0, m_pageBangoTop = 0;
    std::string m_pageBangoFormat = "(%d/%d)", m_pageBangoFontName = "ＭＳ 明朝";
    int m_pageBangoFontSize = 10;
    int m_alignment = 2;  // 0 left, 1 centre, 2 right
    bool m_prevPaperButton = false, m_nextPaperButton = false;
    int m_previewCloseNum = 0;
    int m_markers = 2;

    std::unique_ptr<platform::AtomicFile> m_file;
    std::string m_buffer;
    bool m_headerWritten = false;
    bool m_failed = false;
};
