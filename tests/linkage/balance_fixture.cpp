/*
 * Prepares what the balance tests run on: trial-balance lines loaded from rows in memory, and the
 * process-wide engines and settings that the balance front reads. loadRows passes the rows through
 * the linkage library's own steps, and lineOf picks a line out of the result. EngineScope keeps
 * two engines registered for its lifetime and gives them, AccInf and SystemDef the same settings,
 * then puts the defaults back. Tests that use it therefore share global state and cannot overlap
 * within one process.
 */
#include "balance_fixture.h"

#include "linkage/balancefront.h"
#include "linkage/balancesettings.h"
#include "core/accrecord.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>

namespace balancetest {

LoadedLines loadRows(const std::vector<TrialBalanceRow>& rows, const linkage::BalanceSettings& settings,
                     std::size_t capacity) {
    LoadedLines l;
    // The size given here is the capacity, so it is set before the initialisation. Total names and
    // layout keys follow on the cleared lines, and the account rows are read last.
    l.lines.resize(capacity);
    l.keys.resize(capacity);
    linkage::InitBalanceLines(l.lines, l.keys);
    linkage::ApplyTotalLineNames(l.lines, l.keys, corporationTotalNames(), 2, 0);
    linkage::ApplyStandardLayoutKeys(l.keys, settings);
    linkage::VectorRowSource source(rows);
    linkage::TrialBalanceReadOptions options;
    options.settings = settings;
    l.last = linkage::ReadTrialBalanceRows(source, l.lines, l.keys, options);
    return l;
}

const linkage::TBALANCE& lineOf(const linkage::BalanceLines& lines, const std::string& kCode) {
    for (const linkage::TBALANCE& l : lines)
        if (l.Account.KCode == kCode) return l;
    // The result is a reference into the caller's lines, so a code that is not there has to throw;
    // there is no line to return.
    throw std::out_of_range("no line of account " + kCode);
}

EngineScope::EngineScope() {
    linkage::setGeneralBalanceEngine(&general);
    linkage::setMedicalBalanceEngine(&medical);
    setSettings(corporationSettings());
}

EngineScope::~EngineScope() {
    // The registry holds plain pointers to this object's members, so they are taken out before the
    // members are destroyed.
    linkage::setGeneralBalanceEngine(nullptr);
    linkage::setMedicalBalanceEngine(nullptr);
    resetProcessState();
}

// The front chooses the engine by AccInf while the engine calculates with its own settings, so
// both are changed together.
void EngineScope::setSettings(const linkage::BalanceSettings& s) {
    general.settings = s;
    medical.settings = s;
    setCompany(s);
}

void setCompany(const linkage::BalanceSettings& s) {
    AccInf.DATATYPE = s.dataType;
    AccInf.CODETYPE = s.codeType;
    AccInf.KAISINO = s.kaisiNo;
    AccInf.GENKA_USE = s.genkaUse;
    AccInf.GENKA_HWORD3 = s.genkaHword3;
    AccInf.GENKA_HWORD4 = s.genkaHword4;
    AccInf.GENKA_HWORD5 = s.genkaHword5;
    AccInf.GENKA_HWORD6 = s.genkaHword6;
    AccInf.UketoriTegataCode = s.uketoriTegataCode;
    AccInf.WaribikiTegataCode = s.waribikiTegataCode;
    AccInf.UragakiTegataCode = s.uragakiTegataCode;
    AccInf.PlusName5580 = s.plusName5580;
    AccInf.PlusName5680 = s.plusName5680;
    AccInf.PlusName5688 = s.plusName5688;
    AccInf.PlusName5780 = s.plusName5780;
    AccInf.IryouHoujin = s.iryouHoujin;
    SystemDef.TegataSousaiKbn = s.tegataSousaiKbn;
    SystemDef.KingakuPlus = s.kingakuPlus;
}

TempDir::TempDir() {
    // mkdtemp writes the final name over the X characters, hence the writable local string; path
    // is taken from it afterwards.
    std::string t = (std::filesystem::temp_directory_path() / "balancetest.XXXXXX").string();
    if (!mkdtemp(t.data())) throw std::runtime_error("mkdtemp failed");
    path = t;
}

TempDir::~TempDir() {
    // With an error code remove_all reports a failure instead of throwing, which a destructor must
    // not do.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

std::string slurp(const std::filesystem::path& p) {
    // Binary mode keeps line ends as they are in the file. A file that cannot be opened gives an
    // empty string.
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace balancetest
