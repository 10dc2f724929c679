/*
 * Packs files into a fresh zip with libzip and turns each failure into a result code. The loop
 * only registers the sources and their encryption. zip_close reads them and writes the archive, so
 * the input files must stay in place until it returns.
 */
#include "webexport/acczip.h"

#include "webexport/owneronly.h"

#include <zip.h>

#include <system_error>

namespace webexport {

int ZipFiles(const std::filesystem::path& archive, const std::vector<std::filesystem::path>& files,
             const std::string& password) {
    std::error_code ec;
    std::filesystem::remove(archive, ec);
    int err = 0;
    zip_t* z = zip_open(archive.c_str(), ZIP_CREATE | ZIP_EXCL, &err);
    if (!z) return ZipCannotCreate;
    // Drops the pending changes unwritten. It also fits a failed zip_close, which leaves the
    // handle open.
    auto fail = [&](int code) {
        zip_discard(z);
        std::filesystem::remove(archive, ec);
        return code;
    };
    for (const std::filesystem::path& f : files) {
        zip_source_t* src = zip_source_file(z, f.c_str(), 0, -1);
        if (!src) return fail(ZipCannotAdd);
        zip_int64_t i = zip_file_add(z, f.filename().c_str(), src, ZIP_FL_ENC_GUESS | ZIP_FL_OVERWRITE);
        if (i < 0) {
            // The archive takes over a source only when the add succeeds, so here it still has to
            // be freed.
            zip_source_free(src);
            return fail(ZipCannotAdd);
        }
        if (!password.empty() && zip_file_set_encryption(z, static_cast<zip_uint64_t>(i), ZIP_EM_TRAD_PKWARE, password.c_str()) != 0)
            return fail(ZipCannotEncrypt);
    }
    if (zip_close(z) != 0) return fail(ZipCannotWrite);
    // The archive holds company data: the owner's alone, whatever mode the library gave it.
    if (!restrictToOwner(archive)) {
        std::filesystem::remove(archive, ec);
        return ZipCannotWrite;
    }
    return ZipOk;
}

}  // namespace webexport
