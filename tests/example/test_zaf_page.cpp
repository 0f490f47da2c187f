// test_zaf_page.cpp — docs/zaf.md against the program's own messages: every message name the core
// evaluates or sends on the command channel has its row on the page, and requests built as the
// page gives them do what it says.
#include "app_process.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <set>

namespace fs = std::filesystem;

TEST(ZafPage, EveryMessageTheProgramEvaluatesOrSendsIsOnThePage)
{
    const fs::path source(VQ_SOURCE_DIR);
    const std::string page = apptest::slurpFile(source / "docs/zaf.md");
    std::set<std::string> names;
    const std::regex evaluated(R"re(zaf(?:NameIs|StartsWith)\(msg, (?:len|8), "([A-Za-z0-9_]+)"\))re"),
        sent(R"re(Msg m\("([A-Za-z0-9_]+)")re");
    for (const auto &[file, pattern] :
         {std::pair{"simcore/SimCoreZafMsg.cpp", &evaluated}, std::pair{"simcore/SimCoreZafSend.cpp", &sent}}) {
        const std::string code = apptest::slurpFile(source / file);
        for (std::sregex_iterator it(code.begin(), code.end(), *pattern), end; it != end; ++it)
            names.insert((*it)[1]);
    }
    EXPECT_GT(names.size(), 30u);
    for (const std::string &name : names) {
        if (name == "OTRx" || name == "adm" || name == "adtf")
            continue; // taken so as not to be reported, or test aids: no front end sends them
        EXPECT_NE(page.find("`" + name + "`"), std::string::npos) << name << " is not on docs/zaf.md";
    }
}

// Requests built as the page gives them, sent to the program by a client: "DVArd" with the answer's
// channel, a tag and three items is answered item by item; a "quit" of 9 bytes is not one (an
// unknown message), one of 10 ends the program.
TEST(ZafPage, ReadRequestAndQuitAsThePageGivesThem)
{
    zaftest::brokerPort(); // the test's own broker port, inherited by the program
    zaftest::ThreadBroker broker;
    ASSERT_TRUE(broker.running());
    const fs::path project = apptest::copyExample();
    zaftest::ServerEntry server;
    auto app = apptest::startIdle(project, &server, {"-taccel", "1"});
    zaftest::Client client;
    ASSERT_TRUE(client.connect(zaftest::loopback(), server.port)) << app->output();

    std::vector<uint8_t> read = apptest::coreMsg("DVArd", 16);
    read[11] = 2; // the answer's channel
    memcpy(&read[12], "tag1", 4);
    for (const char *item : {"lSC.State", "dSC.TAccel", "fNo.Such"})
        read.insert(read.end(), item, item + strlen(item) + 1);
    ASSERT_TRUE(client.sendAppMsg(2, read.data(), read.size()));
    zaftest::AppMsg answer;
    ASSERT_TRUE(apptest::waitCoreMsg(client, "DVArdr", &answer, 10000)) << app->output();
    ASSERT_EQ(answer.data.size(), 12u + 4 + 8 + 4);
    EXPECT_EQ(std::string(answer.data.begin() + 8, answer.data.begin() + 12), "tag1");
    EXPECT_EQ(zaftest::get32(&answer.data[12]), 2u); // idle
    const uint64_t bits = uint64_t(zaftest::get32(&answer.data[16])) << 32 | zaftest::get32(&answer.data[20]);
    double taccel;
    memcpy(&taccel, &bits, 8);
    EXPECT_EQ(taccel, 1.0);
    EXPECT_EQ(zaftest::get32(&answer.data[24]), 0u); // unknown: 0
    EXPECT_NE(apptest::sessionLog(project).find("DVA read: Unknown quantity 'No.Such'"), std::string::npos);

    const std::vector<uint8_t> shortQuit = apptest::coreMsg("quit", 9), quit = apptest::coreMsg("quit", 10);
    ASSERT_TRUE(client.sendAppMsg(2, shortQuit.data(), shortQuit.size()));
    EXPECT_TRUE(apptest::eventually(
        [&] {
            return apptest::sessionLog(project).find("Unknown ZAF msg 71 75 69 74 00 00 00 00 ('quit'), len=9, ch=2") !=
                   std::string::npos;
        },
        10000))
        << apptest::sessionLog(project);
    EXPECT_TRUE(app->running());
    ASSERT_TRUE(client.sendAppMsg(2, quit.data(), quit.size()));
    EXPECT_EQ(app->wait(30000), 0) << app->output();
    EXPECT_NE(apptest::sessionLog(project).find("SHUTDOWN\tVelmotra shutdown initiated"), std::string::npos);
}
