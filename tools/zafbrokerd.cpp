// zafbrokerd — our stand-in for the local Zaf broker daemon: binds the broker's UDP port
// (ZAFBROKERPORT, default 12345), detaches, keeps the registry of announced servers, answers
// broker queries and version queries, and ends on "CMD=QUIT" from the local host.
#include "ZafBrokerCore.h"
#include "ZafLib.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

// Servers that consider replacing a running broker read this ident from the executable.
__attribute__((used)) static const char brokerIdent[] = "(@@)" ZAF_LIB_IDENT;

int main(int argc, char **argv)
{
    bool foreground = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-f") == 0)
            foreground = true;
    (void)brokerIdent;

    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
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
            return 0;   // the port is bound; the caller may go on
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
    ZafBrokerCore core;
    while (true) {
        struct pollfd pfd {sock, POLLIN, 0};
        if (poll(&pfd, 1, 1000) > 0 && !core.serveWaiting(sock))
            break;
    }
    close(sock);
    return 0;
}
