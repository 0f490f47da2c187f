// link_car_e2e.h — the link-axle cars in the real program: a project's test run "Run" with the
// result file, a clean run's checks, and the strut cars' records and checks they share (the
// wheels' static shares).
#pragma once

#include "strut_car_e2e.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace linkcar {

using namespace strutcar;

// The project's test run "Run" with "-dstore" and the options given; its one result file, a
// failure when there is not exactly one unless none may be.
inline AppRun runProject(const fs::path &project, std::vector<std::string> options, bool oneResult = true)
{
    AppRun r;
    options.insert(options.begin(), "-dstore");
    options.push_back("Run");
    apptest::AppProcess app(project, options);
    r.exitCode = app.wait(300000);
    r.log = apptest::sessionLog(project) + app.output();
    const std::vector<fs::path> ergs = apptest::resultFiles(project, ".erg");
    if (ergs.size() == 1)
        r.erg = ergs[0];
    else if (oneResult)
        ADD_FAILURE() << ergs.size() << " result files";
    return r;
}

inline void expectClean(const AppRun &r)
{
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(r.log.find("ERROR"), std::string::npos) << r.log;
}

} // namespace linkcar
