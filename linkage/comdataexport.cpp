#include "linkage/comdataexport.h"

#include "core/accrecord.h"
#include "core/appinfo.h"
#include "core/messages.h"
#include "db/attachment.h"
#include "platform/folders.h"
#include "platform/inifile.h"
#include "platform/registry.h"
#include "platform/termination.h"
#include "platform/text.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace linkage {

namespace {

constexpr const char* Section = "UTIWAKESYO";
const std::string kSettingsNotSavedMessage = "連動先の設定ファイルを保存できませんでした。\r";

// A folder name of the application information may use "\\" as its separator.
std::filesystem::path folderOf(std::string name) {
    for (char& c : name)
        if (c == '\\') c = '/';
    while (!name.empty() && name.front() == '/') name.erase(0, 1);
    return name;
}

}  // namespace

ExportEnvironment ExportEnvironment::fromProcess() {
    ExportEnvironment e;
    e.commonDataDir = platform::commonAppDataDir();
    e.homeDir = HomeDir;
    e.applicationRegKey = AppInfo.Application.RegKey;
    e.zaimuRegKey = AppInfo.Zaimu.RegKey;
    e.registryFile = platform::registryFilePath();
    return e;
}

TComDataExport::TComDataExport(const std::filesystem::path& executablePath, int functionNumber_,
                               const std::string& exportFile_, const ExportEnvironment& environment)
    : m_env(environment) {
    executableName = text::asciiUpper(executablePath.filename().string());
    programDir = executablePath.parent_path();
    homeDir = m_env.commonDataDir / folderOf(m_env.homeDir);
    iniDir = homeDir / "ini";
    std::error_code ec;
    std::filesystem::create_directories(iniDir, ec);
    // A file that cannot be read stops the start with its name, never with a bare exception.
    try {
        productName = GetInstalledProductValue(12, "Product");
        productVersion = GetInstalledProductValue(12, "Version");
    } catch (const std::exception& e) {
        throw EExportFileError("インストール情報のファイルを読み込めませんでした。\r" + m_env.registryFile.string(), e.what());
    }
    requiredVersion = "12.0.0";
    title = "内訳概況書のザルフェ from " + productName + "（内訳書）";
    connectedProgramVersion = "12.0.0";
    receiverName = "内訳概況書のザルフェ（内訳書）";
    linkageKind = "UG";
    functionNumber = functionNumber_;
    businessPrefix = "UG13";
    fileVersion = 1;
    functionId = functionNumber != 0 ? functionNumber : 1;
    requiredMajorVersion = "12";
    exportFile = exportFile_;
    try {
        ReadSettings();
    } catch (const std::exception& e) {
        throw EExportFileError("連動先の設定ファイルを読み込めませんでした。\r" + settingsFile().string(), e.what());
    }
}

TComDataExport::~TComDataExport() {
    if (m_settingsSaved) return;
    try {
        WriteSettings();
    } catch (const std::exception& e) {
        ui::showError(kSettingsNotSavedMessage + settingsFile().string(), e.what());
    }
}

void TComDataExport::SaveSettings() {
    m_settingsSaved = true;
    try {
        WriteSettings();
    } catch (const std::exception& e) {
        throw EExportFileError(kSettingsNotSavedMessage + settingsFile().string(), e.what());
    }
}

// The receiving program writes the file in Shift_JIS: anything else (UTF-16, binary bytes, a line
// of megabytes) is no settings file, is read as nothing and is never rewritten.
void TComDataExport::ReadSettings() {
    platform::IniFile ini(settingsFile());
    ini.requireSettingsText();
    settingsData = ini.readString(Section, "DATA");
    companyName = ini.readString(Section, "KOMONSAKI");
    if (functionNumber == 0) exportFile = ini.readString(Section, "EXPORTFILE");
}

void TComDataExport::WriteSettings() const {
    platform::IniFile ini(settingsFile());
    // Meant for others: the tax-form program reads and writes it too, so it keeps the mode it
    // always had.
    ini.setCreateMode(0644);
    ini.requireSettingsText();
    platform::IniFile::Batch batch(ini);
    ini.writeString(Section, "DATA", settingsData);
    ini.writeString(Section, "KOMONSAKI", companyName);
    if (functionNumber == 0) ini.writeString(Section, "EXPORTFILE", exportFile);
    batch.commit();
}

std::string TComDataExport::GetInstalledProductValue(int major, const std::string& valueName) const {
    const platform::Registry reg(m_env.registryFile);
    const auto root = platform::RegistryRoot::LocalMachine;
    if (m_env.applicationRegKey.empty() || !reg.keyExists(root, m_env.applicationRegKey)) return {};
    char number[16];
    std::snprintf(number, sizeof number, "%.2d", major);
    const std::string wanted = text::asciiLower(m_env.zaimuRegKey) + number;
    const std::vector<std::string> names = reg.subKeyNames(root, m_env.applicationRegKey);
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (text::asciiLower(*it).find(wanted) == std::string::npos) continue;
        return reg.readString(root, m_env.applicationRegKey + "\\" + *it, valueName);
    }
    return {};
}

void TComDataExport::SetSystemNode(TXmlSaveDoc& doc) const {
    doc.CreateRoot("REPORT");
    XmlNode system = doc.AddNode(nullptr, "SYSTEM");
    doc.AddTextNode(system, "GYOUMUPREFIX", businessPrefix);
    doc.AddTextNode(system, "VERSION", std::to_string(fileVersion));
    doc.AddTextNode(system, "FUNCTIONID", std::to_string(functionId));
    doc.AddTextNode(system, "CONNECTEDPROGRAMVER", connectedProgramVersion);
    doc.AddTextNode(system, "PROGRAMNAME", productName);
    doc.AddTextNode(system, "PROGRAMVER", productVersion);
}

void TComDataExport::SetBasicNode(TXmlSaveDoc& doc) const {
    XmlNode basic = doc.AddNode(nullptr, "BASIC");
    doc.AddTextNode(basic, "KOMONSAKINAME", companyName);
    doc.AddTextNode(basic, "JIGYOUNENDOFROM", fiscalStart.toYmdString());
    doc.AddTextNode(basic, "JIGYOUNENDOTO", fiscalEnd.toYmdString());
}

void WriteLinkageDocument(TComDataExport& exporter, const std::filesystem::path& file) {
    // A termination request cancels the balances' statements where they run: the program ends
    // within moments, not when a large company's totals are done. One that came before: no start.
    db::CancellableWork cancellable;
    platform::throwIfTerminationRequested();
    TXmlSaveDoc doc("1.0", "", "Shift_JIS");
    // The balances of a large company make a file of megabytes: it goes to its temporary file as
    // it grows, beside the balance lines, instead of waiting whole in memory.
    doc.WriteThrough(file);
    exporter.SetSystemNode(doc);
    exporter.SetBasicNode(doc);
    exporter.SetDataNode(doc);
    // Asked to end while the balances were totalled: no file.
    platform::throwIfTerminationRequested();
    try {
        doc.SaveToFile(file);
    } catch (const std::system_error& e) {
        throw EExportFileError(ExportFileFailureText(file, e.code().value()), e.what());
    }
}

std::string ExportFileFailureText(const std::filesystem::path& file, int errorCode) {
    const char* reason = "中間ファイルを書き込めませんでした。";
    switch (errorCode) {
    case EACCES:
    case EPERM:
    case EROFS: reason = "中間ファイルに書き込む権限がありません。"; break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: reason = "中間ファイルを書き込む領域が足りません。"; break;
    case ENAMETOOLONG: reason = "中間ファイルの名前が長すぎます。"; break;
    case ENOENT:
    case ENOTDIR: reason = "中間ファイルの保存先のフォルダがありません。"; break;
    case EISDIR: reason = "中間ファイルと同じ名前のフォルダがあります。"; break;
    default: break;
    }
    return std::string(reason) + "\r" + file.string();
}

}  // namespace linkage
