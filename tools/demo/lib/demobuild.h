#pragma once
// A complete demo installation in one folder: the program folder with AppInfo.ini, the registry
// file with the accounting product's Product and Version, the data folder under the common
// application-data folder with the application settings file, the system database with the demo
// operators and the data list, and the company data sets, each in its own data folder with its
// per-data settings file. The environment lines point the tool at the folder.
//
//   DIR/program/AppInfo.ini                        RENDO_PROGRAM_DIR (installation folder: DIR)
//   DIR/registry.ini                               RENDO_REGISTRY_FILE
//   DIR/documents                                  RENDO_DOCUMENTS_DIR
//   DIR/common                                     RENDO_COMMON_DATA_DIR
//   DIR/common/Zelmar/Zaimu/Zaimu.ini              the application settings file (stand-alone)
//   DIR/common/Zelmar/Zaimu/data/vqaccdef.fdb      system database (and vqfileman.fdb)
//   DIR/common/Zelmar/Zaimu/data/0001 ... 0003     the company data sets (0004 with --large)
#include "tools/demo/lib/democompany.h"

#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace demo {

class DemoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Operator {
    int code = 0;        // operator code (the sign-on takes codes above 9)
    std::string name;
    int level = 1;       // job level; 9 is the administrator
    std::string password;
    // Data-list records of the companies a restricted operator may use (its default facility and
    // licence rows there); level 9 may use every company and needs none.
    std::vector<int> companies;
};

// The two demo operators with the given passwords: 10 the administrator, 11 a clerk who may use
// the corporation (REC 1) and is refused the medical corporation, so both roads can be seen.
std::vector<Operator> demoOperators(const std::string& adminPassword, const std::string& userPassword);

// Names the installation uses (those of AppInfo.ini).
inline constexpr const char* HomeDirName = "Zelmar/Zaimu";
inline constexpr const char* AppShortName = "Zaimu";
inline constexpr const char* DbUser = "ZELMAR";
// This machine's password of DbUser on the local server (scripts/fbserver makes it; empty where
// none was made: the embedded engine of stand-alone mode asks for none).
extern const std::string DbPassword;
inline constexpr int GroupId = 10000;
// The server's work folder for transfers (AppInfo.ini ServerTempDir), below the data folder.
inline constexpr const char* ServerTempDirName = "ZaimuTemp";

struct Options {
    std::filesystem::path dir;
    std::vector<Operator> operators;        // demoOperators(...) of the command's settings
    std::vector<Company> companies;         // default: the three demo companies
    bool large = false;                     // add the benchmark company
    int largeAccounts = 2000;               // its accounts (ten sub-accounts each)
    int largeEntries = 500000;              // its journal entries
    std::filesystem::path schemaDir;        // empty: RENDO_SCHEMA_DIR, else the source tree's schema/
    std::ostream* log = nullptr;            // progress lines
};

struct CompanyPlace {
    Company company;
    std::filesystem::path folder;           // its data folder
    std::int64_t entries = 0;               // valid journal entries written
    double seconds = 0;                     // time to fill it
};

struct Installation {
    std::filesystem::path dir;
    std::filesystem::path programDir;
    std::filesystem::path commonDir;
    std::filesystem::path documentsDir;
    std::filesystem::path registryFile;
    std::filesystem::path dataRoot;         // commonDir / HomeDir
    std::filesystem::path sysDir;           // dataRoot / "data": the system database's folder
    std::filesystem::path settingsFile;     // dataRoot / "Zaimu.ini"
    std::filesystem::path serverTempDir;    // sysDir / ServerTempDirName, 0700
    std::vector<Operator> operators;
    std::vector<CompanyPlace> companies;
    double seconds = 0;

    std::filesystem::path systemDatabase() const { return sysDir / "vqaccdef.fdb"; }
};

// The three demo companies in data-list order.
std::vector<Company> demoCompanies();

// Creates the installation. DIR must not exist or be an empty folder: an existing installation is
// never overwritten. On failure everything created under DIR is removed again and DemoError
// tells what failed.
Installation createInstallation(const Options& options);

// The folder of further data-roots files of the server-side file procedures (schema/udr).
inline constexpr const char* DataRootsFolder = "/etc/zarufen-rendo/udr-dataroots.d";

// Lists the installation's data folder in the data roots of the server-side file procedures, in
// a file of its own in DataRootsFolder (named after the folder, so that building again reuses
// it), so that client/server mode reaches its data sets, and shares the data folder with the
// database server's user through its group. Returns the file; empty, with the reason in why,
// when it cannot be written (that folder belongs to the superuser).
std::filesystem::path registerDataRoot(const Installation& installation, std::string* why = nullptr);
// Removes a file registerDataRoot wrote.
void unregisterDataRoot(const std::filesystem::path& file);
// The data-roots file of the installation whose data folder is sysDir.
std::filesystem::path dataRootEntry(const std::filesystem::path& sysDir);
// Removes the data-roots files of demo installations whose data folder is gone (registerDataRoot
// does it first, so that an installation removed with rm -rf leaves no entry for long).
void removeStaleDataRoots();
// Removes the demo installation in dir with its data-roots file. Throws DemoError when dir holds
// no demo installation or cannot be removed.
void removeInstallation(const std::filesystem::path& dir);

// "export NAME=VALUE" lines (values quoted for the shell) that point the tool at the installation.
std::vector<std::string> environmentLines(const Installation& installation);

// The folder of the schema scripts: RENDO_SCHEMA_DIR when set, else the source tree's.
std::filesystem::path defaultSchemaDir();

}  // namespace demo
