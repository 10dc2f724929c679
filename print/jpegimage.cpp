/*
 * Decodes a JPEG file into a three-byte RGB image through libjpeg, whose fatal errors come back as
 * a jump instead of ending the process. DecodeJpeg opens the file, installs the error handler,
 * marks the jump point, and only then makes calls that can fail. The header's size is tested
 * first, then rows are read straight into the image. Each exit after the jump point destroys the
 * decompressor, while the file closes itself.
 */
#include "print/jpegimage.h"

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <string>

extern "C" {
#include <jpeglib.h>
}

namespace {

struct ErrorManager {
    // Must stay the first member: onError gets a pointer to pub and casts it to the whole struct.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    // libjpeg requires that error_exit never returns, so control goes back to the setjmp in
    // DecodeJpeg.
    std::longjmp(err->jump, 1);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

QImage DecodeJpeg(const std::string& fileName, bool bestQuality, std::string& error, bool* tooLarge) {
    if (tooLarge) *tooLarge = false;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName.c_str(), "rb"));
    if (!file) {
        error = "cannot open " + fileName;
        return {};
    }
    // Zeroed so that jpeg_destroy_decompress finds a null memory manager and does nothing if
    // creation itself fails.
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    // the image is declared before the jump point so that a failed decode leaves it null
    QImage image;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        error = err.message;
        return {};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file.get());
    jpeg_read_header(&cinfo, TRUE);
    // the header's size is checked before the decoder or the image takes any memory for it
    const long long pixels = static_cast<long long>(cinfo.image_width) * cinfo.image_height;
    if (pixels > kMaxJpegPixels) {
        jpeg_destroy_decompress(&cinfo);
        if (tooLarge) *tooLarge = true;
        // For a header of 10000 x 8000, 80,000,000 pixels exceed the limit of 67,108,864 and the
        // text is "240000000".
        error = std::to_string(pixels * 3);
        return {};
    }
    cinfo.mem->max_memory_to_use = static_cast<long>(kMaxJpegPixels * 4);
    // Matches the byte order of Format_RGB888, so rows need no conversion.
    cinfo.out_color_space = JCS_RGB;
    cinfo.dct_method = bestQuality ? JDCT_ISLOW : JDCT_IFAST;
    cinfo.do_fancy_upsampling = bestQuality ? TRUE : FALSE;
    jpeg_start_decompress(&cinfo);
    image = QImage(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), QImage::Format_RGB888);
    if (image.isNull()) {
        jpeg_destroy_decompress(&cinfo);
        if (tooLarge) *tooLarge = true;
        error = std::to_string(static_cast<long long>(cinfo.output_width) * cinfo.output_height * 3);
        return {};
    }
    // jpeg_read_scanlines advances output_scanline, which ends the loop; scanLine is asked for
    // each row because QImage pads rows to four bytes.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = image.scanLine(static_cast<int>(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return image;
}
