/*
 * Looks up one user's password by scanning the local password file; the first complete line that
 * names the user wins.
 */
#include "db/serverlogin.h"

#include <fstream>
#include <sstream>

namespace db {

std::string localServerPassword(const std::string& user) {
    std::ifstream in(LocalServerPasswordsFile);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name, password;
        if (words >> name >> password && name == user) return password;
    }
    return {};
}

}  // namespace db
