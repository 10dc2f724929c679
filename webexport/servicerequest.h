#pragma once
// One HTTPS GET to the web analysis service ("/request.php" with its query), on a connection of
// its own: TLS 1.2 or later, the certificate checked against the trust store (or the configured
// CA file) and the host name, no redirects, no proxy. The reply body is not used; its header
// lines are. Nothing of the exchange is logged: the query can carry the zip password. The request
// waits off the user-interface thread (core/longstep.h) and breaks off once the program is asked
// to end.
#include "webexport/uploadsettings.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace webexport {

class ServiceRequestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Query values are URL-encoded here. Throws ServiceRequestError when no reply came or its status
// is not 2xx. Returns the reply's header lines.
std::vector<std::string> serviceGet(const WebUploadSettings& settings,
                                    const std::vector<std::pair<std::string, std::string>>& query);

// The value of the first header line whose name (before the first ':') matches without regard
// to case, trimmed of blanks and control characters; empty when there is none.
std::string headerValue(const std::vector<std::string>& lines, const std::string& name);

}  // namespace webexport
