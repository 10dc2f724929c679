#pragma once
// The one exception of the database layer. A Firebird failure carries the status vector's first
// GDS code (335544665 for a violated unique key), the SQL code of that vector (-803) and the
// interpreted status text; the layer's own refusals (an unknown column, a value that does not fit)
// carry code 0 and say what was refused.
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace db {

class Error : public std::exception {
public:
    // A refusal of the layer itself (no Firebird status).
    explicit Error(std::string message);
    // A Firebird failure: the codes and the interpreted lines of its status vector, and the
    // parameters its first code's message was given.
    Error(std::int32_t gdsCode, std::int32_t sqlCode, std::vector<std::string> statusLines,
          std::vector<std::int64_t> gdsCodes, std::vector<std::string> parameters = {});

    // First GDS (ISC) code of the status vector; 0 for the layer's own errors.
    std::int32_t gdsCode() const noexcept { return m_gdsCode; }
    // SQL code as isc_sqlcode computes it (-803, -104, -901, ...); 0 for the layer's own errors.
    std::int32_t sqlCode() const noexcept { return m_sqlCode; }
    // The interpreted status lines, joined with "\r" (the system's line break in messages).
    const std::string& statusText() const noexcept { return m_text; }
    const std::vector<std::string>& statusLines() const noexcept { return m_lines; }
    // Every GDS code of the status vector, in order (the first equals gdsCode()).
    const std::vector<std::int64_t>& gdsCodes() const noexcept { return m_codes; }
    // True when the vector holds the code anywhere (a unique violation may come wrapped).
    bool hasGdsCode(std::int64_t code) const noexcept;
    // The parameters of the first code's message as text, in order, numbers in decimal (the
    // transaction of "record from transaction 523 is stuck in limbo"); empty for the layer's own
    // errors.
    const std::vector<std::string>& parameters() const noexcept { return m_parameters; }
    bool fromFirebird() const noexcept { return m_gdsCode != 0; }

    const char* what() const noexcept override { return m_text.c_str(); }

private:
    std::int32_t m_gdsCode = 0;
    std::int32_t m_sqlCode = 0;
    std::vector<std::string> m_lines;
    std::vector<std::int64_t> m_codes;
    std::vector<std::string> m_parameters;
    std::string m_text;
};

// GDS codes the system tests by number.
namespace gds {
inline constexpr std::int32_t arithExcept = 335544321;     // numeric overflow / string truncation
inline constexpr std::int32_t badDbFormat = 335544323;
inline constexpr std::int32_t badDpbContent = 335544325;   // bad attach parameters
inline constexpr std::int32_t internalConsistency = 335544333;
inline constexpr std::int32_t deadlock = 335544336;
inline constexpr std::int32_t ioError = 335544344;
inline constexpr std::int32_t lockConflict = 335544345;
inline constexpr std::int32_t noDuplicates = 335544349;
inline constexpr std::int32_t dsqlError = 335544569;
inline constexpr std::int32_t uniqueKeyViolation = 335544665;
inline constexpr std::int32_t networkError = 335544721;
inline constexpr std::int32_t cancelled = 335544794;      // ended by a cancel of its connection
inline constexpr std::int32_t loginFailed = 335544472;
inline constexpr std::int32_t recordInLimbo = 335544459;  // a record of a transaction in limbo
}  // namespace gds

}  // namespace db
