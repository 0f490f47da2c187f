// zafbrokerd — our stand-in for the local Zaf broker daemon: binds the broker's UDP port
// (ZAFBROKERPORT, default 12345) on the loopback interface, or on every interface when ZAFALLOW
// (or "-allow") names other hosts, detaches, keeps the registry of announced servers, answers
// broker queries and version queries of allowed hosts, and ends on "CMD=QUIT" from the local host.
// "zafbrokerd -quit" asks the broker running on this host to end.
#include "ZafBrokerCore.h"
#include "ZafLib.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Servers that consider replacing a running broker read this ident from the executable.
__attribute__((used)) static const char brokerIdent[] = "(@@)" ZAF_LIB_IDENT;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: zafbrokerd [-f] [-allow host1:host2] | -quit\n"
                         "  -f       stay in the foreground\n"
                         "  -allow   hosts besides this one that may use the broker (as ZAFALLOW; * for all)\n"
                         "  -quit    ask the broker running on this host to end\n");
    return 2;
}

// Sends "QUIT" to the local broker and waits up to 2 s for its port to be free.
int quitRunningBroker()
{
    if (!zafLocalBrokerRunning(zafBrokerPort())) {
        std::fprintf(stderr, "zafbrokerd: no broker runs on UDP port %d\n", zafBrokerPort());
        return 1;
    }
    const int sock = zafCreateUdpSocket(nullptr, nullptr, nullptr, 0);
    const sockaddr_in broker = zafBrokerAddr(INADDR_LOOPBACK);
    const bool sent = sock >= 0 && zafStopBroker(sock, &broker) == 0;
    if (sock >= 0)
        close(sock);
    for (int i = 0; sent && i < 200 && zafLocalBrokerRunning(zafBrokerPort()); ++i)
        usleep(10000);
    if (zafLocalBrokerRunning(zafBrokerPort())) {
        std::fprintf(stderr, "zafbrokerd: the broker on UDP port %d did not end\n", zafBrokerPort());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    bool foreground = false;
    const char *allowText = std::getenv("ZAFALLOW");
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-f") == 0)
            foreground = true;
        else if (std::strcmp(argv[i], "-quit") == 0)
            return quitRunningBroker();
        else if (std::strcmp(argv[i], "-allow") == 0 && i + 1 < argc)
            allowText = argv[++i];
        else
            return usage();
    }
    (void)brokerIdent;

    ZafBrokerCore core;
    char *host = zafGetLocalHostname();
    zafResolvePeers(host, allowText, &core.allowed);
    std::free(host);

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(core.allowed.otherHosts ? INADDR_ANY : INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(zafBrokerPort()));
    int inUse = 0;
    const int sock = zafCreateUdpSocket(&addr, nullptr, &inUse, 0);
    if (sock < 0) {
        std::fprintf(stderr, "zafbrokerd: cannot bind UDP port %d%s\n", zafBrokerPort(),
                     inUse ? " (a broker runs already)" : "");
        return 1;
    }
    if (!foreground) {
        const pid_t pid = fork();
        if (pid < 0)
            return 1;
        if (pid > 0)
            return 0; // the port is bound; the caller may go on
        setsid();
        if (chdir("/") != 0) {
        }
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            if (null > 2)
                close(null);
        }
    }
    while (true) {
        struct pollfd pfd {
            sock, POLLIN, 0
        };
        if (poll(&pfd, 1, 1000) > 0 && !core.serveWaiting(sock))
            break;
    }
    close(sock);
    return 0;
}
