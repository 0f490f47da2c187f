// ZafTestEnv.h — shared set-up of the Zaf tests: a free broker port per test process, a broker
// that runs inside the test on a thread, an in-process server polled by the test client while it
// waits, and golden-byte fixtures.
#pragma once
#include "ZafServer.h"
#include "ZafTestClient.h"
#include "common/ZafBrokerPort.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace zaftest {

// The broker port of this test process (ZAFBROKERPORT), chosen free once.
uint16_t brokerPort();
// Whether brokerPort() is a port this process chose (not one ZAFBROKERPORT gave it).
bool ownBrokerPort();

// Our broker stand-in on a thread of the test, bound to brokerPort().
class ThreadBroker {
public:
    ThreadBroker();
    ~ThreadBroker();
    bool running() const { return sock_ >= 0; }

private:
    int sock_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Starts the server with the core's settings and a broker thread; stops both at the end.
class ServerFixture {
public:
    explicit ServerFixture(int maxClients = 10, int backlog = 0, double maxFreq = 1000);
    ~ServerFixture();
    int initResult = -1;
    uint16_t port() const;
    static void poll() { ZafsPoll(ZafGetTime_s()); }
    Idle idle() const
    {
        return [] { poll(); };
    }
    ThreadBroker broker;
};

uint32_t loopback(); // 127.0.0.1 in network order

// Polls the server until an application message reaches it: its data, channel and sender. The
// result of ZafsGetAppMsgFrom, 0 when none came in time.
int receiveAtServer(std::vector<uint8_t> *data, int *channel, int *sender, int timeoutMs = 5000);
// The next application message at the server with its sender; a test failure when none comes.
std::vector<uint8_t> nextAtServer(int *sender, int timeoutMs = 5000);

// Reads a fixture: hex byte pairs, "quoted text" (no NUL added) and # comments.
std::vector<uint8_t> loadHex(const std::string &name);
std::string hexOf(const std::vector<uint8_t> &bytes);

} // namespace zaftest
