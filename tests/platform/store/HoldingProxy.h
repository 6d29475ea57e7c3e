#pragma once

#include <QByteArray>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace quorvel::test {

// A TCP proxy on 127.0.0.1 in front of a server's local socket: it forwards
// bytes both ways until told to hold them. Holding, it reads nothing more
// from either side, so that each peer's bytes wait in the kernel and the
// connection stays open but silent, as behind a stuck proxy or a network
// that drops everything; a new connection is closed at once. resume()
// forwards again, what was held first.
class HoldingProxy
{
public:
    explicit HoldingProxy(const QByteArray &socketPath);
    ~HoldingProxy();
    HoldingProxy(const HoldingProxy &) = delete;
    HoldingProxy &operator=(const HoldingProxy &) = delete;

    int port() const { return m_port; }
    void hold() { m_holding = true; }
    void resume() { m_holding = false; }

private:
    void run();
    void accept();
    // False when either side closed: the pair is then closed.
    bool forward(int from, int to);

    const QByteArray m_socketPath;
    int m_listener = -1;
    int m_port = 0;
    std::vector<std::pair<int, int>> m_pairs; // proxy thread only
    std::atomic_bool m_holding = false;
    std::atomic_bool m_stopping = false;
    std::thread m_thread;
};

} // namespace quorvel::test
