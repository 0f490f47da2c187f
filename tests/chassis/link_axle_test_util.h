// link_axle_test_util.h — a link axle in a test: the default car with one axle the kind's axle of
// the chassis test data (its spring preloaded at the design position, gentle dampers, stops beyond
// the travel the tests use), the car's step for the explicit integrator's rate search, the
// framework's model pointer and the interface records of that axle, its substep and its rest.
#pragma once

#include "LinkAxle.h"
#include "axle_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace susptest {

class LinkAxleTest : public AxleFileTest {
protected:
    // The kind's file on the front (front true) or rear axle, its spring's length l0.
    LinkAxleTest(const char *file, bool front, const char *springL0)
        : AxleFileTest(file), front(front), springL0(springL0)
    {
    }
    // The explicit integrator's rate search runs its trials at the car's step.
    void SetUp() override
    {
        AxleFileTest::SetUp();
        keptDeltaT = SimCore.DeltaT;
        SimCore.DeltaT = 0.001;
    }
    void TearDown() override
    {
        SimCore.DeltaT = keptDeltaT;
        AxleFileTest::TearDown();
    }
    // The default car with the axle's file (and keys set in it) on its axle.
    tInfos *linkAxleCar(const std::vector<std::string> &axleKeys = {})
    {
        tInfos *inf = defaultCar();
        const std::string s = front ? "SuspF." : "SuspR.";
        InfoSetStr(inf, (s + "Kin.0.FName").c_str(), fileWith(axleKeys).c_str());
        InfoSetStr(inf, (s + "Spring.l0").c_str(), springL0);
        // The dampers' force comes from the last cycle's rate: a light carrier needs them gentle.
        InfoSetTxtV(inf, (s + "Damp_Push").c_str(), "0.0 0.0", "1.0 2500.0", nullptr);
        InfoSetTxtV(inf, (s + "Damp_Pull").c_str(), "0.0 0.0", "1.0 2500.0", nullptr);
        InfoSetStr(inf, (s + "Buf_Push.tz0").c_str(), "0.09");
        InfoSetStr(inf, (s + "Buf_Pull.tz0").c_str(), "-0.09");
        return inf;
    }
    tSuspAxle &suspAxle() const { return front ? car.AxleF : car.AxleR; }
    // The framework's model pointer of the axle; null before it is made.
    void *model() const { return suspAxle().KinModels.n > 0 ? suspAxle().KinModels.Entries[0].MdlLeft : nullptr; }
    // The axle as the frame sees it.
    vq::linkaxle::LinkAxle *linkAxle() const { return model() != nullptr ? vq::linkaxle::axleOf(model()) : nullptr; }
    tSuspKnCIF &IF(int side) const { return side == 0 ? suspAxle().ModLeft.IF : suspAxle().ModRight.IF; }
    // One substep of the axle's explicit or LEIF set with dt 0 on the records L and R: kinematics,
    // force elements, dynamics; nothing moves.
    void stepSet(bool useLEIF, tSuspKnCIF &L, tSuspKnCIF &R) const
    {
        vq::linkaxle::LinkAxle *a = linkAxle();
        const int keep = a->ax.UseLEIF;
        a->ax.UseLEIF = useLEIF;
        a->step(&L, &R, 0, 0);
        a->ax.UseLEIF = keep;
    }
    void clearJacobians() const
    {
        vq::linkaxle::tAxle &ax = linkAxle()->ax;
        memset(ax.JacQ, 0, sizeof ax.JacQ);
        memset(ax.JacQp, 0, sizeof ax.JacQp);
    }

    // A second of substeps of the axle on the records L and R: without wheel loads and travel its n
    // coordinates stay at the design position (within 2e-5).
    void expectSecondAtRest(tSuspKnCIF &L, tSuspKnCIF &R, int n) const
    {
        vq::linkaxle::LinkAxle *a = linkAxle();
        const double dt = 0.001 / a->ax.OSR.OSRate;
        for (int k = 0; k < 1000; k++)
            a->step(&L, &R, 1, dt);
        for (int i = 0; i < n; i++)
            EXPECT_NEAR(*a->ax.qPtr[i], 0, 2e-5) << i;
    }

    const bool front;
    const char *const springL0;
    double keptDeltaT = 0;
};

} // namespace susptest
