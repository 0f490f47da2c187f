// test_quantity_reference.cpp — docs/quantities.md against the program's own dictionary: the page
// is what scripts/quantity-reference.py makes from the example's test runs, and every quantity in
// it has a meaning.
#include "app_process.h"
#include "shell_command.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::set<std::string> linesOf(const std::string &text)
{
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.insert(line);
    return lines;
}

// The quantities of a page's table rows whose meaning is missing.
std::set<std::string> withoutMeaning(const std::set<std::string> &rows)
{
    std::set<std::string> names;
    for (const std::string &row : rows)
        if (row.rfind("| `", 0) == 0 && row.find("| (no meaning yet) |") != std::string::npos)
            names.insert(row.substr(3, row.find('`', 3) - 3));
    return names;
}

std::string listed(const std::set<std::string> &lines, size_t max = 40)
{
    std::string text;
    size_t n = 0;
    for (const std::string &l : lines) {
        if (n++ == max) {
            text += "  ... " + std::to_string(lines.size() - max) + " more\n";
            break;
        }
        text += "  " + l + "\n";
    }
    return text;
}

} // namespace

TEST(QuantityReference, ThePageIsCurrentAndEveryQuantityHasAMeaning)
{
    const fs::path project = apptest::copyExample("quantities");
    const fs::path source(VQ_SOURCE_DIR);
    const auto [made, rc] =
        exampletest::shell(std::string(VQ_PYTHON3) + " '" + (source / "scripts/quantity-reference.py").string() +
                           "' '" + VELMOTRA_APP + "' '" + project.string() + "'");
    ASSERT_EQ(rc, 0) << made;
    const std::set<std::string> generated = linesOf(made);
    const std::set<std::string> page = linesOf(apptest::slurpFile(source / "docs/quantities.md"));
    std::set<std::string> missing, stale;
    for (const std::string &l : generated)
        if (!page.count(l))
            missing.insert(l);
    for (const std::string &l : page)
        if (!generated.count(l))
            stale.insert(l);
    EXPECT_TRUE(missing.empty() && stale.empty())
        << "docs/quantities.md is not current (scripts/quantity-reference.py makes it); lines it lacks:\n"
        << listed(missing) << "lines no run shows:\n"
        << listed(stale);
    EXPECT_GT(generated.size(), 1600u); // the example's runs declare about 1,700 quantities

    const std::set<std::string> lacking = withoutMeaning(generated);
    EXPECT_TRUE(lacking.empty()) << "quantities without a meaning (DDefMeaning before the declaration):\n"
                                 << listed(lacking);
}

// "-VD" lists the quantities of the program's start on the terminal, each with its meaning, and
// ends at once with exit code 0.
TEST(QuantityReference, DashVDPrintsTheQuantitiesOnTheTerminal)
{
    const fs::path project = apptest::copyExample("vd");
    apptest::AppProcess app(project, {"-VD"});
    ASSERT_EQ(app.wait(60000), 0) << app.output();
    const std::string out = app.output();
    std::istringstream in(out);
    std::string first;
    std::getline(in, first);
    EXPECT_TRUE(first.find(" quantities (name, unit, type, meaning)") != std::string::npos) << first;
    const size_t count = std::stoul(first);
    size_t lines = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find("(no meaning given)") == std::string::npos)
            lines++;
    EXPECT_GT(count, 500u);
    EXPECT_EQ(lines, count) << out; // every one of them with its meaning
    EXPECT_NE(
        out.find("\nTime                             s          double   simulation time since the test run started\n"),
        std::string::npos)
        << out;
}
