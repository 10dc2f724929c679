#include "linkage/screencheck.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace linkage {

std::string UnreachableScreen() {
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    if (chosen && *chosen) {
        // Another platform, a list to try in turn, or options of the X platform: Qt's to judge.
        if (std::string_view(chosen) != "xcb") return {};
    } else {
        // Without a choice Qt takes Wayland in a Wayland session, else the X platform.
        const char* session = std::getenv("XDG_SESSION_TYPE");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (session && std::string_view(session) == "wayland" && wayland && *wayland) return {};
    }
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return "no screen: DISPLAY is not set, so no window can be opened";
    // The connection as Qt's X platform makes it (the display's authorisation included). A
    // display that refuses it gives its reason, which the library writes to standard error on its
    // own: it is taken into the one line instead.
    int pipeFds[2] = {-1, -1};
    const int savedErr = ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) == 0 ? ::dup(STDERR_FILENO) : -1;
    if (savedErr >= 0) ::dup2(pipeFds[1], STDERR_FILENO);
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(display, &screen);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    std::string reason;
    if (savedErr >= 0) {
        ::dup2(savedErr, STDERR_FILENO);
        ::close(savedErr);
        char buf[512];
        ssize_t n;
        ::close(pipeFds[1]);
        pipeFds[1] = -1;
        while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) reason.append(buf, static_cast<std::size_t>(n));
    }
    for (int fd : pipeFds)
        if (fd >= 0) ::close(fd);
    for (char& c : reason)
        if (c == '\n' || c == '\r') c = ' ';
    while (!reason.empty() && reason.back() == ' ') reason.pop_back();
    if (failed)
        return "no screen: the display DISPLAY=" + std::string(display) + " cannot be reached" +
               (reason.empty() ? std::string() : " (" + reason + ")");
    return {};
}

}  // namespace linkage
