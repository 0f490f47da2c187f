// susp_test_util.h — the fixture of the suspension tests: the registry with every KnC kind, the
// dictionary, the body-frame registry, a cleared car record set up as the car model's reset leaves
// it (susp_cycle.h) and the project directory of the chassis test data.
#pragma once

#include "BdyFrame.h"
#include "DataDict.h"
#include "InfoParam.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "VhclModel.h"
#include "common/LogCapture.h"
#include "susp_cycle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace susptest {

inline std::string dataDir()
{
    return std::string(VQ_TEST_DATA_DIR) + "/chassis";
}

// The default car's suspension data set, read from the fixture.
inline tInfos *readDefaultCar()
{
    tInfos *inf = InfoNew();
    const std::string path = dataDir() + "/Data/Vehicle/DefaultCar";
    EXPECT_EQ(iRead2(nullptr, inf, path.c_str(), "test"), 0) << path;
    return inf;
}

class SuspTest : public testing::Test {
protected:
    void SetUp() override
    {
        capture = std::make_unique<vqtest::LogCapture>("ZafsDefXXX", true);
        DDictInit();
        Model_Init();
        Susp_KnC_Register();
        BdyFrame_Init();
        InfoParam_Init();
        VehicleStruct_Init();
        SimCore.VhclClass = VhclClass_Car;
        appDir = dataDir();
        SimCore.AppDir = appDir.data();
        AppStartInfo.ModelCheckMode = 0;
        resetCar(4);
    }
    void TearDown() override
    {
        Car_Susp_Delete();
        InfoParam_PurgeBindings();
        for (tInfos *h : owned)
            InfoDelete(h);
        BdyFrame_CleanUp();
        Model_Cleanup();
        DDictUninit();
        SimCore.AppDir = nullptr;
        capture.reset();
    }
    tInfos *defaultCar()
    {
        owned.push_back(readDefaultCar());
        return owned.back();
    }
    // Both creation halves of the car's suspension; the worse result.
    int create(tInfos *inf)
    {
        const int pre = Car_Susp_NewPre(inf);
        return pre < 0 ? pre : Car_Susp_NewPost(inf);
    }
    bool logged(const std::string &text) const { return capture->has(text); }
    // How many quantities the dictionary holds under a pattern such as "FourLink.SuspR.*".
    static int quantities(const char *pattern)
    {
        DDictSelectionReset();
        DDictSelect(pattern);
        int n = 0;
        free(DDictGetSelected(&n));
        DDictSelectionReset();
        return n;
    }
    std::vector<std::string> problems() const { return capture->problems(); }

    std::unique_ptr<vqtest::LogCapture> capture;
    std::vector<tInfos *> owned;
    std::string appDir;
};

} // namespace susptest
