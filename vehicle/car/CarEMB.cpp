// CarEMB.cpp — the elastically mounted bodies (cabin, platform, engine) in their least form: which
// of them a vehicle switches on, with the tiny placeholder body every record carries. No body
// variant with mounted bodies exists yet, so a vehicle that switches one on does not start.
#include "CarPriv.h"

#include "ParamGet.h"

#include <cstring>
#include <string>

using namespace vq::carmodel;

namespace {

void placeholder(tEMB &e)
{
    memset(&e, 0, sizeof e);
    e.Bdy.mass = 1e-9;
    for (int k = 0; k < 3; k++)
        e.Bdy.I[k][k] = 1e-9;
    e.Bdy.weight = -Gravity * e.Bdy.mass;
}

} // namespace

extern "C" {

int car_EMB_New(tInfos *vhcl)
{
    const char *const names[3] = {"Cab", "Plf", "Eng"};
    car.EMB_First = 3;
    for (int i = 2; i >= 0; i--) {
        tEMB &e = *car.pEMB[i];
        placeholder(e);
        e.InUse = iGetIntOpt(vhcl, (std::string(names[i]) + ".Active").c_str(), 0) != 0;
        if (e.InUse) {
            car.EMB_First = i;
            if (readVec3(vhcl, (std::string(names[i]) + ".Joint.pos").c_str(), e.Joint))
                toFr1(e.Joint);
        }
    }
    return 0;
}

void car_EMB_DeclQuants(void)
{
}

void car_EMB_Calc(void)
{
}

void car_EMB_Delete(void)
{
    for (tEMB *e : car.pEMB)
        if (e != nullptr)
            e->InUse = 0;
    car.EMB_First = 3;
}

} // extern "C"
