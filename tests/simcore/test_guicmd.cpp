// Tests of GUI command forwarding through a real Zaf server with test clients: the round trip from
// a tool to the front end and back, the answer when no front end is connected, who may take the
// front-end role, and commands the program itself sends.
#include "simcore_test_util.h"


#include <cstring>
#include <string>
#include <vector>

namespace {

using zaftest::AppMsg;
using zaftest::Client;
using Bytes = std::vector<uint8_t>;

Bytes guiMsg(const char *name, uint32_t word, const std::string &text)
{
    Bytes m(12, 0);
    memcpy(m.data(), name, strlen(name));
    zaftest::put32(m.data() + 8, word);
    m.insert(m.end(), text.begin(), text.end());
    return m;
}

class GuiCmd : public coretest::CoreTestWithZaf {
protected:
    void SetUp() override
    {
        CoreTestWithZaf::SetUp();
        ASSERT_EQ(ZafsReady(), 0);
        _GuiCmd_SetGuiClient(-1);
    }
    void TearDown() override
    {
        _GuiCmd_SetGuiClient(-1);
        CoreTestWithZaf::TearDown();
    }
    std::unique_ptr<Client> connect()
    {
        auto c = std::make_unique<Client>(server->idle());
        EXPECT_TRUE(c->connect(zaftest::loopback(), server->port(), 126));
        return c;
    }
    // The server's id of a client, learnt from a message it sends.
    int idOf(Client &c)
    {
        EXPECT_TRUE(c.sendAppMsg(2, "hello", 5));
        int id = -1;
        zaftest::nextAtServer(&id);
        return id;
    }
    // A message from a client, handed to the forwarding as the core's message evaluation does.
    void forward(Client &from, const Bytes &msg)
    {
        ASSERT_TRUE(from.sendAppMsg(2, msg.data(), msg.size()));
        int sender = -1;
        Bytes got = zaftest::nextAtServer(&sender);
        ASSERT_EQ(got, msg);
        if (memcmp(msg.data(), "guicmd", 7) == 0)
            _GuiCmd_ForwardCommand(reinterpret_cast<const char *>(got.data()), (int)got.size(), sender);
        else
            _GuiCmd_ForwardResult(reinterpret_cast<const char *>(got.data()), (int)got.size(), sender);
    }
    Bytes reply(Client &c, int timeoutMs = 5000)
    {
        AppMsg m;
        if (!c.receiveAppMsg(&m, timeoutMs))
            return {};
        EXPECT_EQ(m.channel, 2);
        return m.data;
    }
    void disconnect(std::unique_ptr<Client> &c, int id)
    {
        c->close();
        c.reset();
        for (int i = 0; i < 200 && ZafsClientUp(id); i++) {
            zaftest::ServerFixture::poll();
            ZafsWaitIO(5);
        }
        ASSERT_EQ(ZafsClientUp(id), 0);
    }
};

Bytes notConnectedReply(uint32_t word)
{
    Bytes r(16, 0);
    memcpy(r.data(), "guires", 6);
    zaftest::put32(r.data() + 8, word);
    zaftest::put32(r.data() + 12, 1);
    const char text[] = "Velmotra GUI not connected";
    r.insert(r.end(), text, text + sizeof text);
    return r;
}

TEST_F(GuiCmd, CommandGoesToTheFrontEndAndItsResultBackToTheAskingTool)
{
    auto gui = connect(), toolA = connect(), toolB = connect();
    int guiId = idOf(*gui);
    ASSERT_EQ(_GuiCmd_SetGuiClient(guiId), 0);
    EXPECT_EQ(_GuiCmd_GetGuiClient(), guiId);

    Bytes cmd = guiMsg("guicmd", 0x01020304, "TestMgr start");
    forward(*toolA, cmd);
    EXPECT_EQ(reply(*gui), cmd);
    Bytes res = guiMsg("guires", 0x01020304, "ok");
    forward(*gui, res);
    EXPECT_EQ(reply(*toolA), res);

    // A second tool's command redirects the next answer to it.
    forward(*toolB, guiMsg("guicmd", 9, "x"));
    EXPECT_EQ(reply(*gui), guiMsg("guicmd", 9, "x"));
    forward(*gui, guiMsg("guires", 9, "done"));
    EXPECT_EQ(reply(*toolB), guiMsg("guires", 9, "done"));
    EXPECT_TRUE(reply(*toolA, 100).empty());
    EXPECT_EQ(_GuiCmd_GetCmdClient(), idOf(*toolB));
}

TEST_F(GuiCmd, WithoutFrontEndTheToolIsToldAtOnce)
{
    auto tool = connect(), gui = connect();
    forward(*tool, guiMsg("guicmd", 0xAABBCCDD, "status"));
    Bytes r = reply(*tool);
    EXPECT_EQ(r.size(), 43u);
    EXPECT_EQ(r, notConnectedReply(0xAABBCCDD));

    int guiId = idOf(*gui);
    ASSERT_EQ(_GuiCmd_SetGuiClient(guiId), 0);
    disconnect(gui, guiId);
    forward(*tool, guiMsg("guicmd", 5, "status"));
    EXPECT_EQ(reply(*tool), notConnectedReply(5));
    EXPECT_EQ(_GuiCmd_GetGuiClient(), -1);
}

TEST_F(GuiCmd, ResultWithoutCommandOrFromAnotherClientIsDropped)
{
    auto gui = connect(), tool = connect(), intruder = connect();
    int guiId = idOf(*gui);
    ASSERT_EQ(_GuiCmd_SetGuiClient(guiId), 0);
    forward(*tool, guiMsg("guicmd", 1, "a"));
    EXPECT_FALSE(reply(*gui).empty());
    forward(*intruder, guiMsg("guires", 1, "forged"));
    EXPECT_TRUE(reply(*tool, 200).empty());
    forward(*gui, guiMsg("guires", 1, "real"));
    EXPECT_EQ(reply(*tool), guiMsg("guires", 1, "real"));
}

// The front-end role stays with its client while that is connected; only allowed peers take it.
TEST_F(GuiCmd, FrontEndRoleIsNotTakenOverWhileTheFrontEndIsConnected)
{
    auto gui = connect(), other = connect();
    int guiId = idOf(*gui), otherId = idOf(*other);
    ASSERT_EQ(_GuiCmd_SetGuiClient(guiId), 0);
    EXPECT_EQ(_GuiCmd_SetGuiClient(otherId), -1);
    EXPECT_EQ(_GuiCmd_GetGuiClient(), guiId);
    EXPECT_EQ(_GuiCmd_SetGuiClient(guiId), 0); // the same client asking again
    EXPECT_EQ(_GuiCmd_SetGuiClient(987), -1);  // no such client: not an allowed peer
    EXPECT_EQ(_GuiCmd_GetGuiClient(), guiId);

    disconnect(gui, guiId);
    EXPECT_EQ(_GuiCmd_SetGuiClient(otherId), 0);
    EXPECT_EQ(_GuiCmd_GetGuiClient(), otherId);
    EXPECT_EQ(
        capture->problems(),
        (std::vector<std::string>{"W0 GUI: client " + std::to_string(otherId) + " not taken as GUI client, client " +
                                      std::to_string(guiId) + " still connected",
                                  "W0 GUI: client 987 is not an allowed peer, not taken as GUI client"}));
}

TEST_F(GuiCmd, ProgramCommandsAreCutToOneMessage)
{
    EXPECT_EQ(GuiCmd_Eval("hello"), -1); // no front end
    auto gui = connect();
    ASSERT_EQ(_GuiCmd_SetGuiClient(idOf(*gui)), 0);
    EXPECT_EQ(GuiCmd_Eval("Project load X"), 0);
    EXPECT_EQ(reply(*gui), guiMsg("guicmd", 0, "Project load X"));
    std::string big(20000, 'c');
    EXPECT_EQ(GuiCmd_Eval(big.c_str()), 0);
    Bytes r = reply(*gui);
    ASSERT_EQ(r.size(), 16384u);
    EXPECT_EQ(r, guiMsg("guicmd", 0, big.substr(0, 16372)));
}

} // namespace
