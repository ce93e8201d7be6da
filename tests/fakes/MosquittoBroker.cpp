/*
 * Runs the broker as a child process. The constructor picks a port, writes a configuration that
 * points at the shared test certificates into its own temporary folder, and calls start(), which
 * spawns the program and tries the port until a connection succeeds. The process id is the state
 * that start() and stop() go by: above zero a child is held, -1 means none. Port and configuration
 * are fixed at construction, so a restart comes back at the same address.
 */
#include "fakes/MosquittoBroker.h"

#include "fakes/QrCertificates.h"
#include "support/ChildWait.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <utility>

extern char** environ;

int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    // 0 when no port could be bound.
    return port;
}

namespace {

// A plain TCP connect without a TLS handshake: it shows that the listener is up, not that a client
// would be let in.
bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

} // namespace

MosquittoBroker::MosquittoBroker(std::string program)
    : program_(std::move(program)), port_(freeLoopbackPort()) {
    const QrCertificates& c = qrCertificates();
    std::string config = "listener " + std::to_string(port_) + " 127.0.0.1\n" + "cafile " +
                         c.caPem.string() + "\n" + "certfile " + c.serverCert.string() + "\n" +
                         "keyfile " + c.serverKey.string() + "\n" + "require_certificate true\n" +
                         "tls_version tlsv1.2\n" + "allow_anonymous true\n" +
                         "persistence false\n" + "log_dest file " + (dir_ / "broker.log").string() +
                         "\n" + "log_type all\n";
    if (::geteuid() == 0) {
        config += "user root\n"; // the broker drops to "mosquitto" otherwise, which cannot read
    }
    // Must be on disk before start(), which passes the broker only the path.
    writeFileBytes(dir_ / "broker.conf", config);
    start();
}

MosquittoBroker::~MosquittoBroker() {
    stop();
}

bool MosquittoBroker::start() {
    if (pid_ > 0) {
        return true;
    }
    const std::string conf = (dir_ / "broker.conf").string();
    // argv takes pointers to non-const characters, so the strings are writable locals that live
    // past the spawn.
    std::string program = program_;
    std::string flag = "-c";
    std::string confArg = conf;
    char* argv[] = {program.data(), flag.data(), confArg.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Keeps the broker's console output out of the test's; its messages go to broker.log.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, and on failure the process id is unspecified,
    // so it is set back to -1.
    if (spawned != 0) {
        pid_ = -1;
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        if (accepts(port_)) {
            return true;
        }
        int status = 0;
        // Notices a broker that exits early, for example over its configuration, without sitting
        // out the 10 s. This waitpid has reaped the child, so the id must be forgotten: the system
        // may give it to another process.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The child still runs but never accepted. pid_ is kept so that stop() can end it.
    return false;
}

void MosquittoBroker::stop() {
    if (pid_ <= 0) {
        return;
    }
    endChild(pid_);
    pid_ = -1;
}

std::string MosquittoBroker::log() const {
    const auto file = dir_ / "broker.log";
    // The file may not exist yet if the broker ended before opening it.
    return std::filesystem::exists(file) ? readFileBytes(file) : std::string();
}
