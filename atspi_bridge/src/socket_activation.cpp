// The two functions of libsystemd that a static libdbus refers to, so that a build with libdbus
// linked from its archive (KIV_ATSPI_STATIC_PLATFORM) needs no libsystemd at all. libdbus calls
// them only to take the sockets systemd passed to a D-Bus server that listens on a "systemd:"
// address (socket activation). This program is only ever a client of a bus or an application,
// and nobody passes it sockets at start, so "no sockets were passed" is the true answer.
extern "C" {

int sd_listen_fds(int unset_environment);
int sd_is_socket(int fd, int family, int type, int listening);

// The number of sockets passed at start: none.
int sd_listen_fds(int /*unset_environment*/) { return 0; }

// Whether `fd` is such a socket: never asked, as none were passed; "no" all the same.
int sd_is_socket(int /*fd*/, int /*family*/, int /*type*/, int /*listening*/) { return 0; }

}  // extern "C"
