// ParkLock.cpp — the park lock: a spring-damper on the gearbox output shaft, anchored where the
// park request was set (or changed its value).
#include "ParkLock.h"

#include "DTPriv.h"

#include <new>

extern "C" {

tParkLock *ParkLock_New(tInfos *inf, const char *prefix, const char *)
{
    auto *pl = new (std::nothrow) tParkLock{};
    if (pl == nullptr)
        return nullptr;
    pt::KindParams p(inf, prefix != nullptr ? prefix : "");
    pl->c = p.dblOpt("ParkLock.c", 3000);
    pl->d = p.dblOpt("ParkLock.d", 100);
    return pl;
}

double ParkLock_Calc(tParkLock *pl, const tPTGearBox_IF *IF)
{
    const int request = IF->set_parkBrake;
    if (request == 0) {
        pl->Request = 0;
        return 0;
    }
    if (request != pl->Request) {
        pl->Request = request;
        pl->rot_Engaged = IF->rot_out;
    }
    return pl->c * (pl->rot_Engaged - IF->rot_out) - pl->d * IF->rotv_out;
}

void ParkLock_Delete(tParkLock *pl)
{
    delete pl;
}

} // extern "C"
