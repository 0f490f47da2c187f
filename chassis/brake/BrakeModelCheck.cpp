// BrakeModelCheck.cpp — the brake model check: how the selected brake kind answers a pedal
// application. A first run finds each wheel's settled torque, a second measures response and
// build-up times, full activation and release, and writes the torque curves with those times into
// the result file "<name>_FullActivation".
#include "Brake.h"
#include "BrakePriv.h"
#include "CarRecord.h"
#include "VhclModel.h"

#include "DataDict.h"
#include "EnvRecord.h"
#include "Log.h"
#include "ModelCheck.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

constexpr double kDt = 0.001;
const char *const kPositions[BRAKE_NWHEELS] = {"FL", "FR", "RL", "RR", "RL2", "RR2", "FL2", "FR2"};

struct Keys {
    std::string outFName;
    double pedalMax = 1;
    double increment = 1, decrement = 1; // pedal change per step in the timing run
};

int stepKind(double dt)
{
    return brake.Calc(brake.Inst, &Brake, dt);
}

void clearBrakeInterface()
{
    vqbrake::setBrakeInterface(Brake, tBrake_IF{});
}

// Phase 1: a slow full application, held until the largest torque has settled for 2 s, then a slow
// release. False when no torque settles within 10 s.
bool findMaxima(const Keys &k, std::array<double, BRAKE_NWHEELS> &maxima, bool &calcFailed)
{
    double t = 0, uPrev = 0, settledTime = 0;
    bool releasing = false, flag = false;
    long afterRelease = 0;
    maxima.fill(0);
    for (;;) {
        if (!releasing) {
            if (t > 1)
                Brake.Pedal = Brake.Pedal < k.pedalMax ? Brake.Pedal + 0.01 : k.pedalMax;
        } else {
            Brake.Pedal = Brake.Pedal > 0 ? Brake.Pedal - 0.01 : 0;
        }
        if (stepKind(kDt) < 0)
            calcFailed = true;
        double u = 0;
        for (int w = 0; w < BRAKE_NWHEELS; w++) {
            maxima[w] = std::max(maxima[w], Brake.Trq_WB[w]);
            u = std::max(u, maxima[w]);
        }
        if (!releasing) {
            const bool still = u - uPrev <= 1e-5;
            if (flag || (t > 1 && u > 0 && still)) {
                settledTime += kDt;
                if (settledTime > 2)
                    releasing = true;
                else
                    flag = still;
            } else {
                flag = false;
            }
        } else if (++afterRelease >= 20001) {
            return true;
        }
        uPrev = u;
        t += kDt;
        SimCore.Time = t;
        if (t > 10 && !releasing)
            return false;
    }
}

struct Timing {
    double activation = 0, release = 0;
    std::array<double, BRAKE_NWHEELS> response{}, buildUp{};
};

// Phase 2: pedal applied at once (or at the configured rate) from rest, released 0.1 s after full
// activation. 0 when the brake came back to rest, -1 otherwise or when an error was logged.
int measure(const Keys &k, const std::array<double, BRAKE_NWHEELS> &ref, Timing &tm, double &t,
            std::array<double, BRAKE_NWHEELS> &grad)
{
    std::array<double, BRAKE_NWHEELS> prev{};
    double prevM = 10, m = 10;
    bool activated = false, applying = false, full = false;
    const int errors = LogGetErrorCount();
    for (;;) {
        if (t > 0.2 && !activated && m < 0.005) {
            tm.activation = t;
            activated = applying = true;
        }
        if (applying)
            Brake.Pedal = std::min(Brake.Pedal + k.increment, k.pedalMax);
        if (full) {
            if (t >= tm.release) {
                Brake.Pedal = std::max(Brake.Pedal - k.decrement, 0.0);
                applying = false;
            }
            if (m < 0.05)
                return 0;
        }
        Brake.T_env = Env.Temperature;
        if (stepKind(kDt) < 0)
            return -1;
        double M = 0;
        for (int w = 0; w < BRAKE_NWHEELS; w++) {
            grad[w] = (Brake.Trq_WB[w] - prev[w]) / kDt;
            if (t > 0.2) {
                if (tm.response[w] == 0 && grad[w] > 0)
                    tm.response[w] = t - tm.activation;
                if (tm.buildUp[w] == 0 && Brake.Trq_WB[w] > ref[w])
                    tm.buildUp[w] = t - tm.activation - tm.response[w];
            }
            prev[w] = Brake.Trq_WB[w];
            M = std::max(M, Brake.Trq_WB[w]);
        }
        m = std::min(M, prevM);
        prevM = M;
        if (!full) {
            bool all = true;
            for (int w = 0; w < BRAKE_NWHEELS; w++)
                all = all && Brake.Trq_WB[w] >= 1.3266666666666667 * ref[w]; // 99.5 % of the maximum
            if (all) {
                full = true;
                tm.release = t + 0.1;
            }
        }
        t += kDt;
        SimCore.Time = t;
        OutQuant_PutVec();
        if (LogGetErrorCount() != errors)
            return -1;
        // A brake that never comes back to rest is given up 10 s after its release.
        if ((!full && t > 10) || (full && t > tm.release + 10))
            return -1;
    }
}

void report(const Timing &tm)
{
    ModelCheck_OutQuant_AppendTRInfo();
    OutQuant_AppendLine("Brake.ActivationTime = %f", tm.activation);
    OutQuant_AppendLine("Brake.ReleaseTime = %f", tm.release);
    int nAxle = 0;
    for (int w = 0; w < BRAKE_NWHEELS; w++) {
        OutQuant_AppendLine("Brake.ResponseTime.%d = %f", w, tm.response[w]);
        OutQuant_AppendLine("Brake.BuildUpTime.%d  = %f", w, tm.buildUp[w]);
        if (w % 2 == 0 && tm.response[w] > 0)
            nAxle++;
    }
    OutQuant_AppendLine("Brake.nAxle = %d", nAxle);
    ModelCheck_IncrProgress(3);
}

int runCheck(tInfos *inf)
{
    if (brake.Calc == nullptr) {
        Log("\tNo Brake System Model\n");
        return -1;
    }
    Keys k;
    k.outFName = iGetStrOpt(inf, "Brake.OutFName", "Brake");
    k.pedalMax = iGetDblOpt(inf, "Brake.Pedal", 1);
    const double up = iGetDblOpt(inf, "Brake.IncreaseDt", 0), down = iGetDblOpt(inf, "Brake.DecreaseDt", 0);
    k.increment = up > 0 ? kDt / up : 1;
    k.decrement = down > 0 ? kDt / down : 1;

    clearBrakeInterface();
    SimCore.Time = 0;
    std::array<double, BRAKE_NWHEELS> maxima;
    bool calcFailed = false;
    if (!findMaxima(k, maxima, calcFailed)) {
        Log("\t No Brake Pressure BuildUp, Check model\n");
        return -1;
    }
    if (calcFailed)
        return -1;
    std::array<double, BRAKE_NWHEELS> ref;
    for (int w = 0; w < BRAKE_NWHEELS; w++)
        ref[w] = maxima[w] * 0.75;

    double t = 0;
    std::array<double, BRAKE_NWHEELS> grad{};
    OutQuant_Init(3 + 3 * BRAKE_NWHEELS);
    OutQuant_AddDbl(nullptr, "Time", "s", &t);
    OutQuant_AddDbl(nullptr, "Brake.Pedal", "", &Brake.Pedal);
    OutQuant_AddDbl(nullptr, "Brake.Park", "", &Brake.Park);
    for (int w = 0; w < BRAKE_NWHEELS; w++) {
        OutQuant_AddDbl(nullptr, (std::string("Brake.Trq_WB_") + kPositions[w]).c_str(), "Nm", &Brake.Trq_WB[w]);
        OutQuant_AddDbl(nullptr, (std::string("Brake.Trq_PB_") + kPositions[w]).c_str(), "Nm", &Brake.Trq_PB[w]);
    }
    for (int w = 0; w < BRAKE_NWHEELS; w++)
        OutQuant_AddDbl(nullptr, (std::string("Brake.trqGrad_") + kPositions[w]).c_str(), "Nm/s", &grad[w]);
    if (ModelCheck_CreateFile((k.outFName + "_FullActivation").c_str()) != 0)
        return -1;

    clearBrakeInterface();
    Brake.Pedal = 0;
    Timing tm;
    if (measure(k, ref, tm, t, grad) < 0)
        return -1;
    report(tm);
    return 0;
}

} // namespace

extern "C" {

int Brake_ModelCheck_BeforePre(tInfos *inf)
{
    if (iGetIntOpt(inf, "Brake.DoIt", 1) != 1)
        return 1;
    // The check drives the kind on the brake record, with the car in its simulation phase as the
    // kind sees it in a run; the run that follows finds both as they were.
    const unsigned phase = Car.SimPhase;
    Car.SimPhase = SP_Sim;
    const tBrake_IF saved = vqbrake::brakeInterface(Brake);
    const int rv = runCheck(inf);
    OutQuant_End();
    Brake.Pedal = 0;
    if (brake.Calc != nullptr)
        for (int n = 0; n < 10000; n++)
            stepKind(kDt);
    vqbrake::setBrakeInterface(Brake, saved);
    Car.SimPhase = phase;
    return rv;
}

} // extern "C"
