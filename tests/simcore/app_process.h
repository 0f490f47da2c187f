// app_process.h — the real program under test: a copy of the example project in a scratch
// directory, velmotra-app started in it as a child process with bounded waits, its logs, and a
// Zaf test client that finds it through the test's own broker.
#pragma once

#include "VqTestScratch.h"
#include "ZafTestEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <cstdio>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace apptest {

namespace fs = std::filesystem;

inline std::string slurpFile(const fs::path &p)
{
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void writeFile(const fs::path &p, const std::string &text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

inline std::string hostDir()
{
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    std::string h = host[0] != '\0' ? host : "unknown";
    for (char &c : h)
        if (c == '/')
            c = '_';
    return h;
}

// A copy of the project whose Data directory is `data`, named `name` in a scratch directory.
inline fs::path copyProject(const fs::path &data, const std::string &name, const std::string &tag = "")
{
    fs::path dir = vqtest::ScratchDir(tag) / name;
    fs::create_directories(dir);
    fs::copy(data, dir / "Data", fs::copy_options::recursive);
    fs::create_directories(dir / "SimInput");
    fs::create_directories(dir / "SimOutput");
    return dir;
}

// A copy of the shipped example project (its data and its replay files in SimInput, not the output
// of earlier local runs); for a test program that the build tells where it made the example's
// sensor-model FMU, with that FMU and its wiring file in the copy's Plugins, as scripts/run.sh
// puts them into the project.
inline fs::path copyExample(const std::string &tag = "")
{
    const fs::path dir = copyProject(fs::path(VQ_EXAMPLES_DIR) / "QuickStart" / "Data", "QuickStart", tag);
    for (const auto &e : fs::directory_iterator(fs::path(VQ_EXAMPLES_DIR) / "QuickStart" / "SimInput"))
        if (e.is_regular_file() && e.path().filename().string()[0] != '.')
            fs::copy_file(e.path(), dir / "SimInput" / e.path().filename());
#ifdef VQ_EXAMPLE_FMU_DIR
    fs::create_directories(dir / "Plugins");
    fs::copy_file(fs::path(VQ_EXAMPLE_FMU_DIR) / "DistanceSensor.fmu", dir / "Plugins/DistanceSensor.fmu");
    fs::copy_file(fs::path(VQ_EXAMPLES_DIR) / "QuickStart/Plugins/DistanceSensor.pluginfo",
                  dir / "Plugins/DistanceSensor.pluginfo");
#endif
    return dir;
}

// The keys of the example's car (body, wheels, suspensions, the tires it names) without the file
// identification and, unless asked for, without its powertrain keys; with the example's tire
// files copied into the project when one is given.
inline std::string exampleCarKeys(bool withPowerTrain, const fs::path &project = {})
{
    const fs::path example = fs::path(VQ_EXAMPLES_DIR) / "QuickStart" / "Data";
    if (!project.empty()) {
        fs::create_directories(project / "Data/Tire");
        fs::copy(example / "Tire", project / "Data/Tire",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    std::istringstream in(slurpFile(example / "Vehicle/DemoCar"));
    std::string out, line;
    bool skip = false;
    while (std::getline(in, line)) {
        const bool continuation = !line.empty() && line[0] == '\t';
        if (!continuation)
            skip = line.rfind("#INFOFILE", 0) == 0 || line.rfind("FileIdent", 0) == 0 ||
                   line.rfind("Description", 0) == 0 || (!withPowerTrain && line.rfind("PowerTrain.", 0) == 0);
        if (!skip)
            out += line + "\n";
    }
    return out;
}

// A straight road of 3 km with one 3.5 m lane right of its reference line, route "Straight": for a
// car started at speed with nothing ahead.
constexpr const char *kStraight3km =
    "#INFOFILE1.1 - Do not remove this line!\nFileIdent = KVTRoad 6.0\n"
    "Link.0.Node0 = 0 0 0 0\nLink.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = 3000\n"
    "Link.0.LaneSection.0.Start = 0\nLink.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n"
    "Route.0.Name = Straight\nRoute.0.LinkList:\n\t0 0\n";

// The example Compact's keys without its powertrain's (but its engine's, when asked for), for a car
// of another powertrain.
inline std::string compactWithoutPowerTrain(bool keepEngine)
{
    std::istringstream in(slurpFile(fs::path(VQ_EXAMPLES_DIR) / "QuickStart/Data/Vehicle/Compact"));
    std::string out, line;
    bool skip = false;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] != '\t')
            skip = line.rfind("PowerTrain.", 0) == 0 && !(keepEngine && line.rfind("PowerTrain.Engine.", 0) == 0);
        if (!skip)
            out += line + "\n";
    }
    return out;
}

// The file with its first line that begins with `start` replaced by `lines` (which may hold line
// ends); false when no line begins so.
inline bool replaceLine(const fs::path &file, const std::string &start, const std::string &lines)
{
    std::string text = slurpFile(file);
    for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        if (text.compare(at, start.size(), start) == 0) {
            text.replace(at, text.find('\n', at) - at, lines);
            std::ofstream(file, std::ios::binary) << text;
            return true;
        }
        if (text.find('\n', at) == std::string::npos)
            break;
    }
    return false;
}

// An infofile's text with keys ("key = value", or "key:" with a table's lines) in place of its own,
// where they stand (an identification must stay at the head of its file), and the others added.
inline std::string withKeys(const std::string &text, const std::vector<std::string> &keys)
{
    auto keyOf = [](const std::string &k) { return k.substr(0, k.find_first_of(" :")); };
    std::vector<bool> used(keys.size(), false);
    std::string out;
    std::istringstream in(text);
    bool skipping = false;
    for (std::string line; std::getline(in, line);) {
        if (skipping && !line.empty() && line[0] == '\t')
            continue;
        skipping = false;
        size_t which = keys.size();
        for (size_t i = 0; i < keys.size() && which == keys.size(); i++) {
            const std::string key = keyOf(keys[i]);
            if (line.rfind(key, 0) == 0 && line.size() > key.size() &&
                (line[key.size()] == ' ' || line[key.size()] == ':'))
                which = i;
        }
        if (which == keys.size()) {
            out += line + "\n";
            continue;
        }
        skipping = line.back() == ':'; // a table's lines go with it
        if (!used[which])
            out += keys[which] + "\n";
        used[which] = true;
    }
    for (size_t i = 0; i < keys.size(); i++)
        if (!used[i])
            out += keys[i] + "\n";
    return out;
}

// A test run file in the project.
inline void addTestRun(const fs::path &project, const std::string &name, const std::string &keys)
{
    writeFile(project / "Data/TestRun" / name,
              "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-TestRun 6\n" + keys);
}

class AppProcess {
public:
    // inChild runs in the child before the program replaces it (limits, another user); program is
    // the program's file (a link to it elsewhere, to run it from another directory).
    AppProcess(const fs::path &cwd, const std::vector<std::string> &args, const std::function<void()> &inChild = {},
               const fs::path &program = VELMOTRA_APP)
    {
        output_ = cwd.parent_path() / (cwd.filename().string() + ".out");
        // Everything the child needs is made here: a child forked while another thread of the
        // test holds the allocator's lock would wait for it for ever.
        std::vector<std::string> all{program.string()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(cwd.c_str()) != 0)
                _exit(126);
            int fd = open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            if (inChild)
                inChild();
            execv(argv[0], argv.data());
            _exit(126);
        }
    }
    ~AppProcess()
    {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    AppProcess(const AppProcess &) = delete;
    AppProcess &operator=(const AppProcess &) = delete;

    pid_t pid() const { return pid_; }

    // The exit code; -1 when it still runs after the time-out, 128 + n when killed by signal n.
    int wait(int timeoutMs)
    {
        if (exited_)
            return code_;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            int status = 0;
            pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                exited_ = true;
                code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return code_;
            }
            if (std::chrono::steady_clock::now() > end)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    bool running() { return wait(0) == -1; }
    void signal(int sig) { kill(pid_, sig); }
    std::string output() const { return slurpFile(output_); }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int code_ = -1;
    fs::path output_;
};

// For a child that must meet file permissions: when the tests run as root (whom permissions do not
// stop), the child becomes "nobody"; the project must then be open to everybody (openProject).
inline void dropRoot()
{
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        _exit(125);
}
// Whether the program can run as "nobody" in the project, as AppProcess starts it with dropRoot:
// not where root may not become another user (a container that maps no other user) or where the
// program lies below a directory closed to others (a home directory of mode 0700).
inline bool nobodyCanRun(const fs::path &project)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(project.c_str()) != 0)
            _exit(1);
        dropRoot();
        _exit(access("Data", X_OK) == 0 && access(VELMOTRA_APP, X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
inline void openProject(const fs::path &project)
{
    for (const auto &e : fs::recursive_directory_iterator(project))
        fs::permissions(e.path(), fs::perms::all, fs::perm_options::add);
    fs::permissions(project, fs::perms::all, fs::perm_options::add);
}

// The session logs of the project's host directory, concatenated.
inline std::string sessionLog(const fs::path &project)
{
    std::string all;
    fs::path dir = project / "SimOutput" / hostDir() / "Log";
    if (!fs::is_directory(dir))
        return all;
    for (const auto &e : fs::directory_iterator(dir))
        if (e.path().extension() == ".log")
            all += slurpFile(e.path());
    return all;
}

inline std::string systemLog(const fs::path &project)
{
    return slurpFile(project / "SimOutput" / (hostDir() + ".log"));
}

// The result files of that extension (".erg") anywhere below the project's SimOutput.
inline std::vector<fs::path> resultFiles(const fs::path &project, const std::string &extension)
{
    std::vector<fs::path> found;
    for (const auto &e : fs::recursive_directory_iterator(project / "SimOutput"))
        if (e.path().extension() == extension)
            found.push_back(e.path());
    return found;
}

// Polls cond every 20 ms until it holds or the time-out passes.
inline bool eventually(const std::function<bool()> &cond, int timeoutMs)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A command-channel message: the name padded to 8 bytes, then the payload.
inline std::vector<uint8_t> coreMsg(const char *name, size_t size)
{
    std::vector<uint8_t> m(size, 0);
    memcpy(m.data(), name, strnlen(name, 8));
    return m;
}

// The front end's start of a test run, by default without storing results (storing 2: from the
// start), its results below SimOutput/<project> (the host's directory for an empty project).
inline std::vector<uint8_t> simstartMsg(const std::string &testRun, uint8_t storing = 0,
                                        const std::string &project = "E2E")
{
    std::vector<uint8_t> m = coreMsg("simstart", 16);
    m[8] = storing;
    for (const std::string &t : {project, std::string("tester"), testRun, testRun, std::string(), std::string()}) {
        m.insert(m.end(), t.begin(), t.end());
        m.push_back(0);
    }
    return m;
}

inline std::string msgName(const zaftest::AppMsg &m)
{
    size_t n = 0;
    while (n < 8 && n < m.data.size() && m.data[n] != 0)
        n++;
    return std::string(m.data.begin(), m.data.begin() + (long)n);
}

// The next command-channel message of that name (others are skipped and kept in `seen`).
inline bool waitCoreMsg(zaftest::Client &c, const std::string &name, zaftest::AppMsg *out, int timeoutMs,
                        std::vector<std::string> *seen = nullptr,
                        const std::function<bool(const zaftest::AppMsg &)> &accept = {})
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        zaftest::AppMsg m;
        if (!c.receiveAppMsg(&m, (int)left.count()))
            return false;
        if (m.channel != 2)
            continue;
        if (seen != nullptr)
            seen->push_back(msgName(m));
        if (msgName(m) == name && (!accept || accept(m))) {
            if (out != nullptr)
                *out = m;
            return true;
        }
    }
}

// The announced server of that process id, found through the test's broker.
inline bool findServer(pid_t pid, zaftest::ServerEntry *out, int timeoutMs)
{
    return eventually(
        [&] {
            for (const zaftest::ServerEntry &e : zaftest::queryBroker(zaftest::brokerPort(), 200)) {
                auto it = e.tags.find("PID");
                if (it != e.tags.end() && std::stoi(it->second) == pid) {
                    *out = e;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
}

// The program in the project without a test run, with these options, announced to the test's
// broker (its entry in server) and idle.
inline std::unique_ptr<AppProcess> startIdle(const fs::path &project, zaftest::ServerEntry *server,
                                             const std::vector<std::string> &args = {})
{
    auto app = std::make_unique<AppProcess>(project, args);
    EXPECT_TRUE(findServer(app->pid(), server, 30000)) << app->output();
    EXPECT_TRUE(eventually([&] { return sessionLog(project).find("IDLE\t") != std::string::npos; }, 10000))
        << app->output();
    return app;
}

// One quantity of an erg result-file row: its name, its type and its size in bytes.
struct ErgQuantity {
    std::string name, type;
    size_t size;
    bool operator==(const ErgQuantity &) const = default;
};

// The quantities of an erg row in their order, from the companion infofile ("File.At.<n>.Name"
// and ".Type"; padding is typed "<n> Bytes").
inline std::vector<ErgQuantity> ergLayout(const fs::path &erg)
{
    std::istringstream info(slurpFile(erg.string() + ".info"));
    std::map<int, std::pair<std::string, std::string>> at;
    std::string line;
    while (std::getline(info, line)) {
        int n = 0;
        char field[16] = "";
        size_t eq = line.find(" = ");
        if (eq == std::string::npos || sscanf(line.c_str(), "File.At.%d.%15[A-Za-z]", &n, field) != 2)
            continue;
        (std::string(field) == "Name" ? at[n].first : at[n].second) = line.substr(eq + 3);
    }
    const std::map<std::string, size_t> sizes = {{"Double", 8}, {"Float", 4},  {"Int", 4},  {"UInt", 4},
                                                 {"Short", 2},  {"UShort", 2}, {"Char", 1}, {"UChar", 1}};
    std::vector<ErgQuantity> layout;
    for (const auto &[n, nameType] : at) {
        auto it = sizes.find(nameType.second);
        layout.push_back(
            {nameType.first, nameType.second, it != sizes.end() ? it->second : (size_t)atoi(nameType.second.c_str())});
    }
    return layout;
}

// One test run of a project copy through the program, for fixtures that run it once per test
// process: its exit code, its output with the session log, and the columns of the quantities
// asked for, read from its only result file.
struct ProgramRun {
    int exitCode = -1;
    std::string output;
    std::map<std::string, std::vector<double>> columns;

    bool started() const { return exitCode != -1; }
    template <size_t N>
    void run(const fs::path &project, const char *testRun, int timeoutMs, const char *const (&quantities)[N]);
    // The run ended with exit code 0 and no error, with more than minSamples of every quantity.
    template <size_t N> testing::AssertionResult ok(const char *const (&quantities)[N], size_t minSamples) const
    {
        if (exitCode != 0)
            return testing::AssertionFailure() << "exit code " << exitCode << "\n" << output;
        if (output.find("ERROR") != std::string::npos)
            return testing::AssertionFailure() << output;
        for (const char *q : quantities) {
            const auto it = columns.find(q);
            const size_t n = it != columns.end() ? it->second.size() : 0;
            if (n <= minSamples)
                return testing::AssertionFailure() << q << ": " << n << " samples\n" << output;
        }
        return testing::AssertionSuccess();
    }
    // The samples of maneuver man (quantity DM.ManNo, which the run must store).
    std::vector<size_t> rowsOf(int man) const
    {
        std::vector<size_t> rows;
        const std::vector<double> &no = columns.at("DM.ManNo");
        for (size_t i = 0; i < no.size(); i++)
            if (no[i] == man)
                rows.push_back(i);
        return rows;
    }
};

// A reader of erg result files written apart from the storage: the values of one quantity of
// type Double, Float, Int, UInt, Short, UShort, Char or UChar.
inline std::vector<double> ergColumn(const fs::path &erg, const std::string &quantity)
{
    size_t offset = 0, rowSize = 0;
    std::string type;
    for (const ErgQuantity &q : ergLayout(erg)) {
        if (q.name == quantity) {
            offset = rowSize;
            type = q.type;
        }
        rowSize += q.size;
    }
    std::string data = slurpFile(erg);
    std::vector<double> values;
    if (type.empty() || rowSize == 0 || data.compare(0, 6, "VQ-ERG") != 0)
        return values;
    for (size_t pos = 16; pos + rowSize <= data.size(); pos += rowSize) {
        const char *at = data.data() + pos + offset;
        if (type == "Double") {
            double v;
            memcpy(&v, at, 8);
            values.push_back(v);
        } else if (type == "Int") {
            int32_t v;
            memcpy(&v, at, 4);
            values.push_back(v);
        } else if (type == "UInt") {
            uint32_t v;
            memcpy(&v, at, 4);
            values.push_back(v);
        } else if (type == "Float") {
            float v;
            memcpy(&v, at, 4);
            values.push_back(v);
        } else if (type == "Short" || type == "UShort") {
            int16_t v;
            memcpy(&v, at, 2);
            values.push_back(type == "Short" ? (double)v : (double)(uint16_t)v);
        } else if (type == "Char" || type == "UChar") {
            values.push_back(type == "Char" ? (double)(signed char)*at : (double)(unsigned char)*at);
        }
    }
    return values;
}


template <size_t N>
void ProgramRun::run(const fs::path &project, const char *testRun, int timeoutMs, const char *const (&quantities)[N])
{
    AppProcess app(project, {"-dstore", testRun});
    exitCode = app.wait(timeoutMs);
    output = app.output() + sessionLog(project);
    const std::vector<fs::path> ergs = resultFiles(project, ".erg");
    if (ergs.size() == 1)
        for (const char *q : quantities)
            columns[q] = ergColumn(ergs[0], q);
}

} // namespace apptest
