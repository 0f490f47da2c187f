// test_key_reference.cpp — the key reference in docs/ against the program's readers. Every test run
// of the example project runs with the key trace on, and its model checks once (VQ_KEYTRACE: every
// key the program asks of a parameter file, found or not). Each key asked of a test run, vehicle,
// tire or simulation-parameter file must have a row on its page, and each row must name a key that
// was asked: a reader that reads a new key, or a key that no reader reads any more, fails here with
// the key and the page.
#include "app_process.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The page of the keys asked of the files below Data/<dir>, a second page of such keys whose rows
// must be read too (the driver assistance has a page of its own), and a page whose rows may also
// hold such a key: the traffic page has the test run's and the simulation parameters' traffic keys
// for every kind of object and maneuver, of which the example's cars read only some, so its rows
// need not all be read.
struct Page {
    const char *dir, *doc;
    const char *also = nullptr;
    const char *second = nullptr;
};
const Page kPages[] = {{"TestRun", "docs/testrun.md", "docs/traffic.md", "docs/adas.md"},
                       {"Vehicle", "docs/vehicle.md"},
                       {"Tire", "docs/tire.md"},
                       {"Config", "docs/simparameters.md", "docs/traffic.md"}};

// A key row of a page: its pattern as written and as a regular expression, with the regular
// expressions of the pattern's leading parts ("Jack.<w>" of "Jack.<w>.pos"), since a reader may ask
// whether a group of keys exists before it reads them.
struct Row {
    std::string pattern;
    std::regex whole;
    std::vector<std::regex> parts;
};

struct Reference {
    std::vector<Row> rows;
    std::vector<std::string> errors;
};

std::vector<std::string> cells(const std::string &line)
{
    std::vector<std::string> out;
    std::string cell;
    for (size_t i = 1; i < line.size(); i++) {
        if (line[i] == '|' && line[i - 1] != '\\') {
            out.push_back(cell);
            cell.clear();
        } else {
            cell += line[i];
        }
    }
    return out;
}

std::vector<std::string> codeSpans(const std::string &text)
{
    std::vector<std::string> out;
    static const std::regex span("`([^`]+)`");
    for (std::sregex_iterator it(text.begin(), text.end(), span), end; it != end; ++it)
        out.push_back((*it)[1]);
    return out;
}

std::string escaped(const std::string &literal)
{
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(literal, special, R"(\$&)");
}

// Rows whose first cell is one code span "<name>" define a placeholder by the code spans of their
// second cell; every other row whose first cell begins with a code span lists keys.
Reference readReference(const fs::path &page)
{
    Reference ref;
    std::istringstream in(apptest::slurpFile(page));
    std::map<std::string, std::string> placeholders = {{"n", "[0-9]+"}, {"NAME", "[A-Z][A-Z0-9_]*"}};
    std::vector<std::string> patterns;
    static const std::regex placeholderCell(R"(\s*`<([A-Za-z]+)>`\s*)");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("| `", 0) != 0)
            continue;
        const std::vector<std::string> c = cells(line);
        std::smatch m;
        if (c.size() >= 2 && std::regex_match(c[0], m, placeholderCell)) {
            std::string alternatives;
            for (const std::string &a : codeSpans(c[1]))
                alternatives += (alternatives.empty() ? "" : "|") + escaped(a);
            placeholders[m[1]] = "(?:" + alternatives + ")";
            continue;
        }
        for (const std::string &p : codeSpans(c.at(0)))
            patterns.push_back(p);
    }
    static const std::regex placeholder("<([A-Za-z]+)>");
    for (const std::string &p : patterns) {
        Row row{p, {}, {}};
        std::string re;
        size_t done = 0;
        bool ok = true;
        auto addPart = [&] {
            if (ok)
                row.parts.emplace_back(re);
        };
        for (std::sregex_iterator it(p.begin(), p.end(), placeholder), end; it != end; ++it) {
            const std::string literal = p.substr(done, (size_t)it->position() - done);
            for (char ch : literal) {
                if (ch == '.')
                    addPart();
                re += escaped(std::string(1, ch));
            }
            auto found = placeholders.find((*it)[1]);
            if (found == placeholders.end()) {
                ref.errors.push_back(page.filename().string() + ": the placeholder <" + (*it)[1].str() + "> of `" + p +
                                     "` is not defined on the page");
                ok = false;
                break;
            }
            re += found->second;
            done = (size_t)(it->position() + it->length());
        }
        if (!ok)
            continue;
        for (char ch : p.substr(done)) {
            if (ch == '.')
                addPart();
            re += escaped(std::string(1, ch));
        }
        row.whole = std::regex(re);
        ref.rows.push_back(std::move(row));
    }
    return ref;
}

// The keys asked of the files of each page while every test run of the example runs, with one file
// that asked for each.
std::map<std::string, std::map<std::string, std::string>> traceExampleRuns()
{
    std::map<std::string, std::map<std::string, std::string>> asked;
    const fs::path project = apptest::copyExample("keys");
    const fs::path trace = project.parent_path() / "keys.trace";
    std::vector<std::string> runs;
    for (const auto &e : fs::directory_iterator(project / "Data/TestRun"))
        if (e.is_regular_file() && e.path().filename().string()[0] != '.')
            runs.push_back(e.path().filename().string());
    std::sort(runs.begin(), runs.end());
    EXPECT_FALSE(runs.empty());
    for (const std::string &run : runs) {
        // Every key is asked for while a test run starts: a few seconds of each are enough, and
        // whole laps in a sanitizer build on a busy machine would outlast any wait.
        apptest::AppProcess app(project, {"-dstore", "-tstop", "3", run},
                                [&] { setenv("VQ_KEYTRACE", trace.c_str(), 1); });
        const int rc = app.wait(180000);
        EXPECT_EQ(rc, 0) << run << ":\n" << app.output() << apptest::sessionLog(project);
    }
    // And the model checks of the example's model-check file, which read keys of their own.
    apptest::AppProcess mc(project, {"-mc", "Straight"}, [&] { setenv("VQ_KEYTRACE", trace.c_str(), 1); });
    EXPECT_EQ(mc.wait(180000), 0) << "-mc Straight:\n" << mc.output() << apptest::sessionLog(project);
    std::istringstream in(apptest::slurpFile(trace));
    std::string line;
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        const std::string file = line.substr(0, tab), key = line.substr(tab + 1);
        if (key.empty() || key[0] == '~')
            continue; // the program's own marks, never written by a user
        for (const Page &p : kPages) {
            const std::string dir = std::string("Data/") + p.dir + "/";
            const size_t at = file.find(dir);
            if (at != std::string::npos && (at == 0 || file[at - 1] == '/'))
                asked[p.doc].emplace(key, file.substr(at));
        }
    }
    return asked;
}

// The key with its numbers as <n>: the form a new row would most likely take.
std::string withPlaceholders(const std::string &key)
{
    static const std::regex number(R"((^|\.)[0-9]+(?=\.|$))");
    return std::regex_replace(key, number, "$1<n>");
}

} // namespace

TEST(KeyReference, EveryKeyTheExampleRunsReadHasARowAndEveryRowIsRead)
{
    const auto asked = traceExampleRuns();
    ASSERT_FALSE(asked.empty()) << "the key trace stayed empty";
    for (const Page &p : kPages) {
        SCOPED_TRACE(p.doc);
        const fs::path page = fs::path(VQ_SOURCE_DIR) / p.doc;
        ASSERT_TRUE(fs::is_regular_file(page));
        Reference ref = readReference(page);
        std::vector<const char *> rowPage(ref.rows.size(), p.doc);
        if (p.second != nullptr) {
            Reference second = readReference(fs::path(VQ_SOURCE_DIR) / p.second);
            ref.errors.insert(ref.errors.end(), second.errors.begin(), second.errors.end());
            for (Row &row : second.rows) {
                ref.rows.push_back(std::move(row));
                rowPage.push_back(p.second);
            }
        }
        for (const std::string &e : ref.errors)
            ADD_FAILURE() << e;
        Reference also;
        if (p.also != nullptr) {
            also = readReference(fs::path(VQ_SOURCE_DIR) / p.also);
            for (const std::string &e : also.errors)
                ADD_FAILURE() << e;
        }
        const auto keys = asked.find(p.doc);
        ASSERT_NE(keys, asked.end()) << "no key was read from the files of " << p.doc;

        std::set<std::string> missing;
        std::vector<bool> used(ref.rows.size(), false);
        for (const auto &[key, file] : keys->second) {
            bool found = false;
            for (size_t i = 0; i < ref.rows.size(); i++) {
                if (std::regex_match(key, ref.rows[i].whole)) {
                    used[i] = true;
                    found = true;
                }
            }
            for (const Row &row : also.rows)
                found = found || std::regex_match(key, row.whole);
            for (const Reference *r : {static_cast<const Reference *>(&ref), static_cast<const Reference *>(&also)})
                for (size_t i = 0; i < r->rows.size() && !found; i++)
                    for (const std::regex &part : r->rows[i].parts)
                        found = found || std::regex_match(key, part);
            if (!found && missing.insert(withPlaceholders(key)).second)
                ADD_FAILURE() << p.doc << " has no row for the key '" << key << "', which the program reads from "
                              << file << ": add a row for `" << withPlaceholders(key) << "` (unit, default, example, "
                              << "meaning) to " << (p.also != nullptr && key.rfind("Traffic.", 0) == 0 ? p.also : p.doc)
                              << (p.second != nullptr ? std::string(" or ") + p.second : "");
        }
        for (size_t i = 0; i < ref.rows.size(); i++)
            if (!used[i])
                ADD_FAILURE() << rowPage[i] << " has a row for `" << ref.rows[i].pattern
                              << "`, but no reader asked for such a key in the runs of examples/QuickStart: remove "
                                 "the row, or let a test run of the example use the key";
    }
}
