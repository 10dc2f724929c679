/*
 * Connects the communication screen's uploader interface to the web analysis upload. Installing
 * registers a factory, and each uploader it makes owns one TFtpWebDbSqlDump and hands its calls on
 * to it.
 */
#include "webexport/analysisupload.h"

#include "comm/tusincloudline.h"
#include "core/datamodule.h"
#include "webexport/ftpwebdbsqldump.h"

#include <memory>
#include <stdexcept>

namespace webexport {

namespace {

class AnalysisUploader : public IAnalysisUploader {
public:
    AnalysisUploader() {
        // The dump reads DM's company connection; without a data module there is nothing to send.
        if (!DM) throw std::logic_error("no data module");
        m_upload = std::make_unique<TFtpWebDbSqlDump>();
    }
    std::string UploadData(const std::string& communicationId, int slot) override {
        return m_upload->UploadData(communicationId, slot);
    }
    std::string GetStatusMessage(const std::string& status) override { return TFtpWebDbSqlDump::GetStatusMessage(status); }

private:
    std::unique_ptr<TFtpWebDbSqlDump> m_upload;
};

}  // namespace

void InstallAnalysisUploader() {
    // Installing needs no data module: DM is checked when the factory runs, which throws
    // std::logic_error without one.
    SetAnalysisUploaderFactory([]() -> std::unique_ptr<IAnalysisUploader> { return std::make_unique<AnalysisUploader>(); });
}

}  // namespace webexport
