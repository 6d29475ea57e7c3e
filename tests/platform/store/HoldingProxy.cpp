/*
 * One background thread relays bytes between TCP clients on the loopback address and a server's
 * Unix socket, with one server connection for each client. The constructor binds the listener,
 * learns its port and then starts the thread, which alone touches the list of pairs until the
 * destructor has joined it. Each round polls the listener and, unless holding, both ends of the
 * pairs, then moves one buffer from each ready side to the other. Callers steer the thread through
 * atomic flags.
 */
#include "HoldingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace quorvel::test {

namespace {

int connectLocal(const QByteArray &path)
{
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    if (::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

bool writeAll(int socket, const char *data, ssize_t size)
{
    while (size > 0) {
        // send() may take only part of the buffer, hence the loop; MSG_NOSIGNAL turns a closed
        // peer into an error return instead of a SIGPIPE that would end the process.
        const ssize_t written = ::send(socket, data, size_t(size), MSG_NOSIGNAL);
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

} // namespace

HoldingProxy::HoldingProxy(const QByteArray &socketPath)
    : m_socketPath(socketPath)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The zeroed sin_port lets the kernel pick a free port, which getsockname() then writes back
    // into address.
    if (::bind(m_listener, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0
        || ::listen(m_listener, 16) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("the proxy cannot listen on 127.0.0.1");
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
}

HoldingProxy::~HoldingProxy()
{
    m_stopping = true;
    // Joined before any close, as the thread may still be polling these sockets.
    m_thread.join();
    for (const auto &[client, server] : m_pairs) {
        ::close(client);
        ::close(server);
    }
    ::close(m_listener);
}

void HoldingProxy::run()
{
    while (!m_stopping) {
        // Read once, so that the poll list and the forwarding below agree for the whole round.
        const bool holding = m_holding;
        std::vector<pollfd> sockets{{m_listener, POLLIN, 0}};
        for (const auto &[client, server] : m_pairs) {
            if (!holding) {
                sockets.push_back({client, POLLIN, 0});
                sockets.push_back({server, POLLIN, 0});
            }
        }
        // A short wait, so that hold(), resume() and the end take effect soon.
        if (::poll(sockets.data(), sockets.size(), 5) <= 0)
            continue;
        if (sockets[0].revents & POLLIN)
            accept();
        if (holding)
            continue;
        // Only the pairs polled above: one just accepted waits for the next round.
        const size_t polledPairs = (sockets.size() - 1) / 2;
        std::vector<std::pair<int, int>> open(m_pairs.begin() + polledPairs, m_pairs.end());
        for (size_t pair = 0; pair < polledPairs; ++pair) {
            const auto [client, server] = m_pairs[pair];
            // Slot 0 is the listener: with two pairs there are five slots, and pair 1 has slots 3
            // and 4.
            const pollfd &fromClient = sockets[1 + 2 * pair];
            const pollfd &fromServer = sockets[2 + 2 * pair];
            // Hang-ups and errors count as events too: recv() then returns 0 or less and the pair
            // is closed.
            const bool alive =
                (!fromClient.revents || forward(client, server)) && (!fromServer.revents || forward(server, client));
            if (alive) {
                open.emplace_back(client, server);
            } else {
                ::close(client);
                ::close(server);
            }
        }
        m_pairs = std::move(open);
    }
}

void HoldingProxy::accept()
{
    const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return;
    const int server = m_holding ? -1 : connectLocal(m_socketPath);
    if (server < 0) {
        ::close(client);
        return;
    }
    m_pairs.emplace_back(client, server);
}

bool HoldingProxy::forward(int from, int to)
{
    char buffer[65536];
    const ssize_t received = ::recv(from, buffer, sizeof(buffer), 0);
    return received > 0 && writeAll(to, buffer, received);
}

} // namespace quorvel::test
