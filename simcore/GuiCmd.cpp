// GuiCmd.cpp — forwarding of command texts between Zaf clients and the graphical front end: a
// tool's "guicmd" goes to the front end, the front end's "guires" back to the tool that asked.
// Only an allowed peer becomes the front end, and it stays so until it disconnects.
#include "SimCorePriv.h"

#include "Log.h"
#include "Zaf.h"

#include <cstring>
#include <vector>

namespace {

constexpr int kChannel = 2;
constexpr int kMaxCmdText = 16372;

int guiClient = -1; // the front end
int cmdClient = -1; // the client of the last "guicmd"

bool connected(int client)
{
    return client > 0 && ZafsClientUp(client) != 0;
}

void putBE32(unsigned char *p, int32_t v)
{
    uint32_t u = (uint32_t)v;
    p[0] = (unsigned char)(u >> 24);
    p[1] = (unsigned char)(u >> 16);
    p[2] = (unsigned char)(u >> 8);
    p[3] = (unsigned char)u;
}

} // namespace

extern "C" {

// A negative client forgets the front end. Another client takes the role only while the current
// front end is gone; the same client may always ask again.
int _GuiCmd_SetGuiClient(int client)
{
    if (client < 0) {
        guiClient = -1;
        return 0;
    }
    if (client == 0 || ZafsClientAllowed(client) != 1) {
        LogWarnF(EC_General, "GUI: client %d is not an allowed peer, not taken as GUI client", client);
        return -1;
    }
    if (client != guiClient && connected(guiClient)) {
        LogWarnF(EC_General, "GUI: client %d not taken as GUI client, client %d still connected", client, guiClient);
        return -1;
    }
    guiClient = client;
    return 0;
}

int _GuiCmd_GetGuiClient(void)
{
    return guiClient;
}

int _GuiCmd_GetCmdClient(void)
{
    return cmdClient;
}

void _GuiCmd_ForwardCommand(const char *msg, int len, int client)
{
    cmdClient = client;
    if (connected(guiClient)) {
        ZafsSendAppMsgTo(kChannel, msg, len, guiClient);
        return;
    }
    guiClient = -1;
    static const char text[] = "Velmotra GUI not connected";
    unsigned char reply[16 + sizeof text] = {};
    memcpy(reply, "guires", 6);
    if (msg != nullptr && len > 8)
        memcpy(reply + 8, msg + 8, (size_t)(len >= 12 ? 4 : len - 8));
    putBE32(reply + 12, 1);
    memcpy(reply + 16, text, sizeof text);
    ZafsSendAppMsgTo(kChannel, reply, (int)sizeof reply, client);
}

// Results come from the front end only; anybody else's "guires" is dropped.
void _GuiCmd_ForwardResult(const char *msg, int len, int client)
{
    if (client <= 0 || client != guiClient || cmdClient <= 0)
        return;
    if (!connected(cmdClient)) {
        cmdClient = -1;
        return;
    }
    ZafsSendAppMsgTo(kChannel, msg, len, cmdClient);
}

int GuiCmd_Eval(const char *text)
{
    if (!connected(guiClient)) {
        guiClient = -1;
        return -1;
    }
    size_t n = text != nullptr ? strlen(text) : 0;
    if (n > (size_t)kMaxCmdText)
        n = kMaxCmdText;
    std::vector<char> msg(12 + n, '\0');
    memcpy(msg.data(), "guicmd", 6);
    if (n > 0)
        memcpy(msg.data() + 12, text, n);
    ZafsSendAppMsgTo(kChannel, msg.data(), (int)msg.size(), guiClient);
    return 0;
}

} // extern "C"
