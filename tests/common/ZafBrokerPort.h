// ZafBrokerPort.h — a broker port of the process's own for tests, benchmarks and fuzz targets that
// run a Zaf server: its announcements go to a free port instead of a broker on the machine.
#pragma once

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace zaftest {

// A free TCP/UDP port number on the loopback interface.
inline uint16_t freePort(int type)
{
    const int s = socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// Points the server's broker path at a free local port (ZAFBROKERPORT) and keeps the search order
// from finding and starting a broker daemon by accident; returns the port.
inline uint16_t useOwnBrokerPort()
{
    const uint16_t port = freePort(SOCK_DGRAM);
    setenv("ZAFBROKERPORT", std::to_string(port).c_str(), 1);
    setenv("ZAFBROKER", "", 1);
    unsetenv("ZAFBROKERDIR");
    unsetenv("ZAFBROKERIP");
    return port;
}

} // namespace zaftest
