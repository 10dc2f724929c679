/*
 * Builds the exception from one message or from the parts of a Firebird status; the text is joined
 * here, so what() only hands out a stored string.
 */
#include "db/error.h"

#include <algorithm>

namespace db {

namespace {
std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) {
        if (!out.empty()) out += '\r';
        out += l;
    }
    return out;
}
}  // namespace

Error::Error(std::string message) : m_lines{message}, m_text(std::move(message)) {}

// m_lines must stay declared before m_text: joinLines reads the member, already filled by then.
Error::Error(std::int32_t gdsCode, std::int32_t sqlCode, std::vector<std::string> statusLines,
             std::vector<std::int64_t> gdsCodes, std::vector<std::string> parameters)
    : m_gdsCode(gdsCode), m_sqlCode(sqlCode), m_lines(std::move(statusLines)),
      m_codes(std::move(gdsCodes)), m_parameters(std::move(parameters)), m_text(joinLines(m_lines)) {}

bool Error::hasGdsCode(std::int64_t code) const noexcept {
    return std::find(m_codes.begin(), m_codes.end(), code) != m_codes.end();
}

}  // namespace db
