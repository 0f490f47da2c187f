// CarMCMapRange.cpp — how far an offline sweep (a suspension sweep of the model checks, a test of
// the rig) drove each axle, against the range its kinematics maps span: in a model check the
// multibody axles answer from their maps, which hold their end values beyond that range, so a
// sweep past it goes flat. One line of the session log per sweep, axle and range names the axle,
// its key and the travel (a line, not a warning: a model check runs many sweeps, and a log takes
// only a few warnings in a row).
#include "CarMCPriv.h"
#include "CarPriv.h"

#include "InfoUtils.h"
#include "ParamGet.h"
#include "Log.h"
#include "SimCore.h"
#include "Susp.h"

#include <cmath>
#include <cstring>
#include <string>

namespace vq::carmodel::mc {

namespace {

// The kind of an axle's kinematics: the word of its file's "FileIdent" ("Velmotra-SuspKnC-<kind>
// <version>"), else the vehicle's kind key.
std::string axleKind(int axle)
{
    const tSuspAxle *a = car.pAxle[axle];
    static const char head[] = "Velmotra-SuspKnC-";
    const char *ident = a->KnCFile != nullptr ? iGetStrOpt(a->KnCFile, "FileIdent", nullptr) : nullptr;
    if (ident != nullptr && strncmp(ident, head, sizeof head - 1) == 0) {
        const std::string rest = ident + sizeof head - 1;
        return rest.substr(0, rest.find_first_of(" \t"));
    }
    const std::string key = std::string(SuspMod_SuspPre(2 * axle)) + ".Kin.0.Kind";
    const char *kind = SimCore.VehicleInf != nullptr ? iGetStrOpt(SimCore.VehicleInf, key.c_str(), nullptr) : nullptr;
    return kind != nullptr ? kind : "";
}

// The signed value of the larger magnitude.
void widen(double &far, double v)
{
    if (std::fabs(v) > std::fabs(far))
        far = v;
}

} // namespace

void MapRangeWatch::begin()
{
    for (Axle &a : axles_)
        a = Axle{};
}

void MapRangeWatch::sample()
{
    const int nW = wheelCount();
    for (int w = 0; w < nW && w / 2 < kAxles; w++) {
        const tSuspMod *m = car.pSuspMod[w];
        Axle &a = axles_[w / 2];
        widen(a.q0, m->q0);
        if (m->Flags & SuspFlag_q2)
            widen(a.q2, m->q2);
    }
}

void MapRangeWatch::report(const char *sweep) const
{
    const int nW = wheelCount();
    for (int ax = 0; ax < nW / 2 && ax < kAxles; ax++) {
        const tSuspKnC_CfgIF &cfg = car.pSuspMod[2 * ax]->CfgIF;
        const struct {
            double span, far;
            const char *what, *key;
        } ranges[2] = {{cfg.qComp_max, axles_[ax].q0, "wheel travel", "Cfg.qComp_max"},
                       {cfg.qSteer_max, axles_[ax].q2, "rack travel", "Cfg.qSteer_max"}};
        for (const auto &r : ranges) {
            // A span of 0 is a kind that takes any travel.
            if (!(r.span > 0) || !(std::fabs(r.far) > r.span * (1 + 1e-9)))
                continue;
            const tSuspAxle *a = car.pAxle[ax];
            const char *file = a->KnCFile != nullptr ? iGetFilename(a->KnCFile) : iGetFilename(SimCore.VehicleInf);
            Log("%s: the sweep drove the %s axle of %s (file '%s') to %+.4g m of %s, past the %g m its maps span "
                "('%s'); beyond, the axle reads the values at the maps' end\n",
                sweep, axleKind(ax).c_str(), SuspMod_SuspPre(2 * ax), file, r.far, r.what, r.span, r.key);
        }
    }
}

} // namespace vq::carmodel::mc
