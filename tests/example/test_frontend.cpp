// test_frontend.cpp — the example front end, examples/FrontEnd/frontend.py, as docs/zaf.md walks
// through it: against the program started idle with "-taccel 1" in a copy of the example project
// it starts a test run storing its results, prints the quantities' names and then their values per
// data message, stops the run and ends the program; and it says in one line why when it cannot. Its
// reading of a dictionary too big for the plain form, against the program's own Zaf library.
#include "app_process.h"
#include "shell_command.h"

#include <gtest/gtest.h>

#include <spawn.h>

#include <sstream>

namespace fs = std::filesystem;

namespace {

class FrontEnd : public testing::Test {
protected:
    void SetUp() override
    {
        zaftest::brokerPort(); // the test's own broker port, inherited by the program
        broker = std::make_unique<zaftest::ThreadBroker>();
        ASSERT_TRUE(broker->running());
    }

    // The program as the page starts it for a front end.
    static std::unique_ptr<apptest::AppProcess> startProgram(const fs::path &project)
    {
        zaftest::ServerEntry server;
        return apptest::startIdle(project, &server, {"-taccel", "1"});
    }

    struct Result {
        std::string out, err;
        int code;
    };
    // frontend.py with these arguments in the project, asking the test's broker.
    static Result frontEnd(const fs::path &project, const std::string &args)
    {
        const fs::path err = project.parent_path() / "frontend.err";
        const std::string command = "cd '" + project.string() + "' && { " + VQ_PYTHON3 + " '" + VQ_SOURCE_DIR +
                                    "/examples/FrontEnd/frontend.py' --port " + std::to_string(zaftest::brokerPort()) +
                                    " " + args + " 2>'" + err.string() + "'; }";
        const auto [out, code] = exampletest::shell(command);
        return {out, apptest::slurpFile(err), code};
    }

    std::unique_ptr<zaftest::ThreadBroker> broker;
};

std::vector<std::vector<std::string>> tabRows(const std::string &text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream f(line);
        for (std::string field; std::getline(f, field, '\t');)
            fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

TEST_F(FrontEnd, RunsATestRunWithItsResultsStoredAndEndsTheProgram)
{
    const fs::path project = apptest::copyExample();
    auto app = startProgram(project);
    const Result r = frontEnd(project, "--seconds 2 Lap Time Vhcl.v PT.GearBox.GearNo");
    ASSERT_EQ(r.code, 0) << r.err << r.out << apptest::sessionLog(project);
    EXPECT_EQ(r.err, "");

    // The names, then a line per data message (every 100 ms of the 2 s): the run's time going on,
    // the car pulling away in first gear.
    const auto rows = tabRows(r.out);
    ASSERT_GE(rows.size(), 11u) << r.out;
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Time", "Vhcl.v", "PT.GearBox.GearNo"}));
    double lastTime = -1;
    for (size_t i = 1; i < rows.size(); i++) {
        ASSERT_EQ(rows[i].size(), 3u) << r.out;
        const double t = std::stod(rows[i][0]), v = std::stod(rows[i][1]);
        EXPECT_GE(t, lastTime) << r.out;
        EXPECT_GE(v, 0.0) << r.out;
        EXPECT_EQ(rows[i][2], "1") << r.out;
        lastTime = t;
    }
    EXPECT_GT(lastTime, std::stod(rows[1][0])) << r.out;

    // Its "quit" ended the program; the run's results lie below SimOutput/<host>/<date>, up to the
    // time the front end saw last.
    EXPECT_EQ(app->wait(30000), 0) << app->output();
    EXPECT_NE(apptest::sessionLog(project).find("SHUTDOWN\tVelmotra shutdown initiated"), std::string::npos);
    const std::vector<fs::path> ergs = apptest::resultFiles(project, ".erg");
    ASSERT_EQ(ergs.size(), 1u);
    EXPECT_EQ(ergs[0].parent_path().parent_path(), project / "SimOutput" / apptest::hostDir());
    EXPECT_EQ(ergs[0].filename().string().rfind("Lap_", 0), 0u) << ergs[0];
    const std::vector<double> time = apptest::ergColumn(ergs[0], "Time");
    ASSERT_FALSE(time.empty());
    EXPECT_GE(time.back(), lastTime - 0.05);
}

struct Refusal {
    const char *name;
    bool program; // a program runs for the front end
    const char *args;
    std::string line; // its error output; "<port>" stands for the broker's port
};

class FrontEndRefusal : public FrontEnd, public testing::WithParamInterface<Refusal> {};

// Exit 1 with one line naming the fault; a program it joined is ended all the same.
TEST_P(FrontEndRefusal, SaysWhyInOneLine)
{
    const Refusal &c = GetParam();
    const fs::path project = apptest::copyExample();
    std::unique_ptr<apptest::AppProcess> app;
    if (c.program)
        app = startProgram(project);
    const Result r = frontEnd(project, c.args);
    std::string line = c.line;
    if (const size_t at = line.find("<port>"); at != std::string::npos)
        line.replace(at, 6, std::to_string(zaftest::brokerPort()));
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_EQ(r.err, line);
    EXPECT_EQ(r.out, "");
    if (app) {
        EXPECT_EQ(app->wait(30000), 0) << app->output();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrontEndRefusal,
    testing::Values(Refusal{"NoProgram", false, "Straight Time",
                            "frontend: no velmotra-app is announced to the broker on UDP port <port>\n"},
                    Refusal{"UnknownTestRun", true, "NoSuchRun Time",
                            "frontend: the test run NoSuchRun did not start; the program's session log says why\n"},
                    Refusal{"UnknownQuantity", true, "--seconds 1 Straight Time No.Such",
                            "frontend: no quantity No.Such in the program's dictionary\n"}),
    [](const testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

// A dictionary too big for the plain form (some 200 kB) comes compressed (Accept2), and so do its
// changes (DictDelta2): the front end takes a change's indices from the dictionary before it, sorts
// anew, accepts, and reads the data of a subscription made after it.
TEST(FrontEndDictionary, ReadsACompressedDictionaryItsChangeAndTheData)
{
    zaftest::brokerPort();
    zaftest::ServerFixture server;
    ASSERT_EQ(server.initResult, 0);
    static double values[6000];
    static int added = 7;
    char name[64];
    for (int i = 0; i < 6000; i++) {
        values[i] = i + 0.5;
        snprintf(name, sizeof name, "Group.%04d.AQuantityWithALongName", i);
        ASSERT_EQ(ZafsDefDouble(name, "m/s^2", 0, &values[i]), 0);
    }
    ZafsReady();
    ASSERT_EQ(zafs.UseZlib, 1);

    const fs::path dir = vqtest::ScratchDir("frontend-dict"), out = dir / "client.out";
    apptest::writeFile(dir / "client.py", R"(import select, struct, sys
sys.path.insert(0, sys.argv[1])
import frontend
c = frontend.Connection("127.0.0.1", int(sys.argv[2]))
name = b"Group.0100.AQuantityWithALongName"
print(len(c.dictionary.entries), c.dictionary.index(name), flush=True)
while True:
    msg = c.receive(20)
    if msg is None:
        sys.exit("no change")
    c.handle(msg)
    if struct.unpack_from(">I", msg)[0] in (17, 30):
        print(struct.unpack_from(">I", msg)[0])
        break
d = c.dictionary
print(len(d.entries), d.index(name), d.index(b"A.New"), d.index(b"Group.0000.AQuantityWithALongName"))
c.subscribe([name.decode(), "A.New"])
while True:
    if not select.select([c.udp], [], [], 20)[0]:
        sys.exit("no data")
    values = c.values(c.udp.recv(65536))
    if values is not None:
        print(values)
        break
)");
    const std::string python = VQ_PYTHON3, script = (dir / "client.py").string(),
                      modules = std::string(VQ_SOURCE_DIR) + "/examples/FrontEnd", port = std::to_string(server.port());
    // -B: no compiled copy of the module written beside it into the sources.
    std::vector<char *> argv{const_cast<char *>(python.c_str()), const_cast<char *>("-B"),
                             const_cast<char *>(script.c_str()), const_cast<char *>(modules.c_str()),
                             const_cast<char *>(port.c_str()),   nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, python.c_str(), &files, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&files);

    // Once the client has the dictionary: one entry gone, two new, committed as one change.
    bool changed = false;
    int status = 0;
    const double end = ZafGetTime_ms() + 30000;
    while (waitpid(pid, &status, WNOHANG) == 0 && ZafGetTime_ms() < end) {
        zaftest::ServerFixture::poll();
        ZafsWaitIO(5);
        if (!changed && ZafsClientsUp() == 1 && apptest::slurpFile(out).find('\n') != std::string::npos) {
            ASSERT_EQ(ZafsUndef("Group.0000.AQuantityWithALongName"), 0);
            ASSERT_EQ(ZafsDefInt("A.New", "-", 0, 0, &added), 0);
            ASSERT_EQ(ZafsDefDouble("Zz.Last", "s", 0, &values[0]), 0);
            ZafsReady();
            changed = true;
        }
    }
    if (ZafGetTime_ms() >= end) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << apptest::slurpFile(out);
    // The entry "A.New" sorts first, "Group.0000..." is gone: "Group.0100..." keeps index 100.
    EXPECT_EQ(apptest::slurpFile(out), "6000 100\n30\n6001 100 0 -1\n[100.5, 7]\n");
}

} // namespace
