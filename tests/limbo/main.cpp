// rendo-test-limbo DATABASE STATEMENT: leaves a transaction of DATABASE in limbo, as a two-phase
// commit killed between its phases does. It runs the statement in a transaction, prepares the
// transaction (the first phase) and ends the process without the second; standard output is the
// transaction's number. User and password come from ISC_USER and ISC_PASSWORD. It ends with its
// engine still attached: run it with a FIREBIRD_LOCK folder of its own (testsupport::leaveInLimbo).
#include "db/attachment.h"
#include "db/fbapi.h"
#include "db/statement.h"
#include "db/transaction.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: rendo-test-limbo DATABASE STATEMENT\n";
        return 64;
    }
    try {
        const char* user = std::getenv("ISC_USER");
        const char* password = std::getenv("ISC_PASSWORD");
        db::Attachment a(argv[1], db::AttachmentOptions().setUser(user ? user : "").setPassword(password ? password : ""));
        db::Transaction tr(a);
        tr.start();
        std::string number;
        {
            db::Statement q(tr, "SELECT CURRENT_TRANSACTION FROM RDB$DATABASE");
            q.execute();
            if (q.fetch()) number = q.field(0).asString();
        }
        db::Statement(tr, argv[2]).execute();
        db::detail::Status st;  // throws db::Error when the prepare fails
        tr.handle()->prepare(&st, 0, nullptr);
        std::cout << number << std::endl;
        // No commit, no rollback (the transaction's own end would roll it back), no detach: the
        // engine ends with the process.
        std::fflush(nullptr);
        std::_Exit(0);
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 2;
    }
}
