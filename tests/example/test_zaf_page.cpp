// test_zaf_page.cpp — docs/zaf.md against the program's own messages: every message name the core
// evaluates or sends on the command channel has its row on the page.
#include "app_process.h"

#include <gtest/gtest.h>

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
