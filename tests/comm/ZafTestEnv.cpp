// ZafTestEnv.cpp — broker port, broker thread, server fixture and fixture reader of the Zaf tests.
#include "ZafTestEnv.h"

#include "ZafBrokerCore.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>

namespace zaftest {

uint32_t loopback()
{
    return htonl(INADDR_LOOPBACK);
}

namespace {

// The port this process chose for itself (0 when ZAFBROKERPORT gave one): a broker on it was started
// by a program this process ran, never by anyone else.
uint16_t ownPort = 0;
pid_t ownPortPid = 0;

// Asks the broker on the loopback port to end and waits up to 2 s for the port to be free.
bool stopBrokerOn(uint16_t port)
{
    const int sock = zafCreateUdpSocket(nullptr, nullptr, nullptr, 0);
    if (sock < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    zafStopBroker(sock, &a);
    close(sock);
    for (int i = 0; i < 200 && zafLocalBrokerRunning(port); ++i)
        usleep(10000);
    return !zafLocalBrokerRunning(port);
}

// A program run by a test without a broker thread starts a broker daemon on the process's port,
// and the daemon stays until told to end: it goes with the test program that made it.
void stopLeftBroker()
{
    if (ownPort != 0 && getpid() == ownPortPid && zafLocalBrokerRunning(ownPort))
        stopBrokerOn(ownPort);
}

} // namespace

uint16_t brokerPort()
{
    static const uint16_t port = [] {
        if (const char *env = std::getenv("ZAFBROKERPORT"))
            return uint16_t(std::atoi(env));
        ownPort = useOwnBrokerPort();
        ownPortPid = getpid();
        std::atexit(stopLeftBroker);
        return ownPort;
    }();
    return port;
}

bool ownBrokerPort()
{
    return brokerPort() == ownPort && ownPort != 0;
}

ThreadBroker::ThreadBroker()
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(brokerPort());
    sock_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    bool bound = bind(sock_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    // A daemon an earlier test's program started on the process's own port gives way: this test's
    // broker is the one its servers must reach.
    if (!bound && errno == EADDRINUSE && ownBrokerPort() && stopBrokerOn(ownPort))
        bound = bind(sock_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    if (!bound) {
        close(sock_);
        sock_ = -1;
        return;
    }
    // Back only once the broker has looked up its host: the look-up reads the environment, and a
    // test that sets a variable meanwhile (setenv beside getenv on another thread) may crash it.
    std::promise<void> ready;
    std::future<void> looked = ready.get_future();
    thread_ = std::thread([this, &ready] {
        ZafBrokerCore core;
        ready.set_value();
        while (!stop_) {
            struct pollfd pfd {
                sock_, POLLIN, 0
            };
            if (::poll(&pfd, 1, 20) > 0 && !core.serveWaiting(sock_))
                break;
        }
    });
    looked.wait();
}

ThreadBroker::~ThreadBroker()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (sock_ >= 0)
        close(sock_);
}

ServerFixture::ServerFixture(int maxClients, int backlog, double maxFreq)
{
    initResult = ZafsInit(maxClients, backlog, 0xFFFFFFFFu, maxFreq);
    ZafsSetOption(ZafOpt_CheckInterval, 0, 0);
}

ServerFixture::~ServerFixture()
{
    ZafsExit();
}

uint16_t ServerFixture::port() const
{
    return ntohs(zafs.AnchorAddr.sin_port);
}

int receiveAtServer(std::vector<uint8_t> *data, int *channel, int *sender, int timeoutMs)
{
    data->assign(ZAF_APPMSG_MAXDATA, 0);
    int len = 0;
    const double end = ZafGetTime_ms() + timeoutMs;
    while (ZafGetTime_ms() < end) {
        ServerFixture::poll();
        const int n = ZafsGetAppMsgFrom(channel, data->data(), &len, sender);
        if (n != 0) {
            data->resize(size_t(len));
            return n;
        }
        ZafsWaitIO(1);
    }
    return 0;
}

std::vector<uint8_t> nextAtServer(int *sender, int timeoutMs)
{
    std::vector<uint8_t> data;
    int channel = -1;
    if (receiveAtServer(&data, &channel, sender, timeoutMs) == 0) {
        ADD_FAILURE() << "no message reached the server";
        return {};
    }
    return data;
}

std::vector<uint8_t> loadHex(const std::string &name)
{
    std::ifstream in(std::string(VQ_TEST_DATA_DIR) + "/comm/" + name);
    std::vector<uint8_t> out;
    if (!in)
        return out;
    std::string line;
    while (std::getline(in, line)) {
        for (size_t i = 0; i < line.size();) {
            const char c = line[i];
            if (c == '#')
                break;
            if (c == '"') {
                const size_t end = line.find('"', i + 1);
                out.insert(out.end(), line.begin() + long(i) + 1, line.begin() + long(end));
                i = end + 1;
            } else if (std::isxdigit(static_cast<unsigned char>(c))) {
                out.push_back(uint8_t(std::stoi(line.substr(i, 2), nullptr, 16)));
                i += 2;
            } else {
                ++i;
            }
        }
    }
    return out;
}

std::string hexOf(const std::vector<uint8_t> &bytes)
{
    std::string s;
    char b[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(b, sizeof b, "%02x", bytes[i]);
        s += b;
        if (i % 16 == 15)
            s += '\n';
        else if (i % 4 == 3)
            s += ' ';
    }
    return s;
}

} // namespace zaftest
