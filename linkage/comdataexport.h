#pragma once
// The linkage export object: everything the intermediate file needs besides the balances (the
// linkage kind, the installed accounting program, the receiving program's expectations, the
// company and period chosen in the wizard, the export file) and the receiving program's
// settings file "Zarufen.ini", read when the object is created and written when it is destroyed
// (or before, by SaveSettings).
#include "linkage/xmlsavedoc.h"
#include "platform/date.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace linkage {

// An error of the export, with a detail text and a code: 1 the balances could not be computed,
// 2 an account name is empty, 3 a sub-account name is empty, 4 an account's code or name (or a
// sub-account's) holds a character the file cannot hold (no Shift_JIS form, or not allowed in
// XML 1.0, such as a control character).
inline constexpr const char* kUnwritableTextMessage = "中間ファイルに出力できない文字が科目に含まれています。";

class EDataExportError : public std::runtime_error {
public:
    EDataExportError(const std::string& message, std::string detail, int code)
        : std::runtime_error(message), m_detail(std::move(detail)), m_code(code) {}
    const std::string& detail() const { return m_detail; }
    int code() const { return m_code; }

private:
    std::string m_detail;
    int m_code;
};

// A file of the export could not be read or written: the message names the file in Japanese,
// the details hold the system's text.
class EExportFileError : public std::runtime_error {
public:
    EExportFileError(const std::string& message, std::string details)
        : std::runtime_error(message), m_details(std::move(details)) {}
    const std::string& details() const { return m_details; }

private:
    std::string m_details;
};

// The message of a failed write of file with the system's error code.
std::string ExportFileFailureText(const std::filesystem::path& file, int errorCode);

// What the export takes from the installation: the common data folder, the application
// information (HomeDir and the two registry keys) and the registry values.
struct ExportEnvironment {
    std::filesystem::path commonDataDir;   // common application-data folder
    std::string homeDir;                   // HomeDir of the application information
    std::string applicationRegKey;         // [Application] RegKey: the products' key
    std::string zaimuRegKey;               // [Zaimu] RegKey: the accounting program's name part
    std::filesystem::path registryFile;    // the registry values (platform/registry.h)

    // The running installation's: platform folders, AppInfo and HomeDir as the start-up set them.
    static ExportEnvironment fromProcess();
};

class TComDataExport {
public:
    // Builds the fields and reads the receiving program's settings file. Throws EExportFileError
    // naming the file when the registry values or the settings file cannot be read.
    TComDataExport(const std::filesystem::path& executablePath, int functionNumber, const std::string& exportFile,
                   const ExportEnvironment& environment = ExportEnvironment::fromProcess());
    // Writes the receiving program's settings file, unless SaveSettings has written it.
    virtual ~TComDataExport();
    TComDataExport(const TComDataExport&) = delete;
    TComDataExport& operator=(const TComDataExport&) = delete;

    // The SYSTEM section (creating the root REPORT) and the BASIC section of the file.
    void SetSystemNode(TXmlSaveDoc& doc) const;
    void SetBasicNode(TXmlSaveDoc& doc) const;
    // The DATA section.
    virtual void SetDataNode(TXmlSaveDoc& doc) = 0;

    // The string value `valueName` of the newest installed accounting program of this major
    // version (the last subkey of the products' key whose name holds the program's name part and
    // the major number with two digits); empty when there is none.
    std::string GetInstalledProductValue(int major, const std::string& valueName) const;

    // The settings file: ini folder + "Zarufen.ini", section UTIWAKESYO.
    std::filesystem::path settingsFile() const { return iniDir / "Zarufen.ini"; }
    // Writes DATA, KOMONSAKI and (without a command-line function) EXPORTFILE. The destructor
    // calls it; a failure there is shown, not thrown.
    void WriteSettings() const;
    // Writes the settings file now, once: the finish does so before it answers, since the
    // receiving program learns of a new file only through it. Throws EExportFileError naming
    // the file; the destructor writes nothing more either way.
    void SaveSettings();

    // Fields, in their order.
    std::string executableName;     // file name of the program, upper-cased
    std::filesystem::path programDir;
    std::string programDrive;       // no drives here: empty
    std::filesystem::path homeDir;  // common data folder / HomeDir
    std::filesystem::path iniDir;   // home folder / "ini"
    std::string title;
    std::string receiverName;
    std::string linkageKind;
    int functionNumber = 0;
    std::string businessPrefix;
    int fileVersion = 1;
    int functionId = 1;
    std::string connectedProgramVersion;
    std::string productName;
    std::string productVersion;
    std::string requiredVersion;
    std::string companyName;
    int fiscalYearNumber = 0;
    Date fiscalStart;
    Date fiscalEnd;
    int closingDay = 99;
    int startPeriod = 0;            // positions 0-15
    int endPeriod = 0;
    int lastPeriod = 0;
    int taxExcluded = 0;            // 0 tax included, 1 tax excluded
    int dataKind = 0;               // DATATYPE of the chosen company
    std::string settingsData;       // DATA of the settings file, kept only to be written back
    std::string exportFile;
    std::string requiredMajorVersion;

protected:
    void ReadSettings();

private:
    ExportEnvironment m_env;
    bool m_settingsSaved = false;
};

// The statement-of-details export.
class TUtiwakesyoDataExport : public TComDataExport {
public:
    using TComDataExport::TComDataExport;
    void SetDataNode(TXmlSaveDoc& doc) override;
};

// The whole intermediate file: SYSTEM, BASIC and DATA built in memory, then one atomic save, so
// that a failure anywhere leaves no file and keeps an earlier one. A failed save throws
// EExportFileError.
void WriteLinkageDocument(TComDataExport& exporter, const std::filesystem::path& file);

}  // namespace linkage
