// What the Windows program's Zaf server does its own way: the test for a run under Wine and the
// server information with the process id that Linux gave the process.
#include "FakePlatform.h"
#include "VqTestScratch.h"
#include "ZafServer.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

class ZafWin : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = vqtest::ScratchDir();
        fake = std::make_unique<fakeplatform::Scope>(dir);
        fs::create_directories(dir / "z" / "proc" / "self");
    }
    void status(const std::string &text) { std::ofstream(dir / "z" / "proc" / "self" / "status") << text; }
    fs::path dir;
    std::unique_ptr<fakeplatform::Scope> fake;
};

TEST_F(ZafWin, WineIsOstypeLinuxAndTheLinuxStatusFileOnDriveZ)
{
    auto &env = fakeplatform::state().env;
    EXPECT_EQ(running_in_wine(), 0); // neither
    status("Name:\tvelmotra\n");
    EXPECT_EQ(running_in_wine(), 0); // OSTYPE not set
    for (const char *other : {"", "Linux", "LINUX", "linux-gnu"}) {
        SCOPED_TRACE(other);
        env["OSTYPE"] = other;
        EXPECT_EQ(running_in_wine(), 0);
    }
    env["OSTYPE"] = "linux";
    EXPECT_EQ(running_in_wine(), 1);
    fs::remove(dir / "z" / "proc" / "self" / "status");
    EXPECT_EQ(running_in_wine(), 0); // asked afresh each time
}

TEST_F(ZafWin, ProcessIdOfTheStatusFile)
{
    struct Case {
        std::string text;
        int pid;
    } cases[] = {
        {"Name:\tvelmotra\nPid:\t731\nPPid:\t1\n", 731},
        {"Pid:   42", 42},
        {"Name:\tx\nTgid:\t9\n", 0},                         // no such line
        {"Pid:\tnone\n", 0},                                 // no digit
        {" Pid:\t5\n", 0},                                   // only at the start of a read
        {std::string(127, 'a') + "Pid:\t77\nPid:\t8\n", 77}, // a read of 127 characters ends there
        {std::string(200, 'a') + "\nPid:\t8\n", 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        status(c.text);
        EXPECT_EQ(zafWineStatusPid(), c.pid);
    }
    fs::remove(dir / "z" / "proc" / "self" / "status");
    EXPECT_EQ(zafWineStatusPid(), 0);
}

TEST_F(ZafWin, ServerInformation)
{
    auto &env = fakeplatform::state().env;
    fakeplatform::state().pid = 5555;
    zafs.maxClients = 10;
    zafs.AnchorAddr.sin_port = htons(40123);
    unsetenv("ZAFSUBSYS");
    initServerInfo();
    EXPECT_EQ(zafs.InfoPid, 5555); // not under Wine: the process id of the platform
    const tZafServerInfo &info = zafs.ServerInfo;
    EXPECT_EQ(info.maxClients, 10);
    EXPECT_EQ(info.nClients, 0);
    EXPECT_EQ(info.Port, 40123);
    EXPECT_STREQ(info.Host, "testhost");
    EXPECT_STREQ(info.App, "Default");
    EXPECT_STREQ(info.Status, "No description available");
    EXPECT_EQ(std::string(info.Desc), std::string(info.User).substr(0, 63));

    env["OSTYPE"] = "linux";
    status("Name:\tvelmotra\nPid:\t731\n");
    setenv("ZAFSUBSYS", "rig2", 1);
    initServerInfo();
    EXPECT_EQ(zafs.InfoPid, 731);
    EXPECT_STREQ(info.Host, "testhost/rig2");
    setenv("ZAFSUBSYS", "", 1);
    status("Name:\tvelmotra\n");
    initServerInfo();
    EXPECT_EQ(zafs.InfoPid, 0);
    EXPECT_STREQ(info.Host, "testhost/");
    unsetenv("ZAFSUBSYS");
}

} // namespace
