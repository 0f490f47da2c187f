// CarAnim.cpp — what the front end needs to draw the car, prepared at every test-run start: the
// outer skin, overhangs and tire dimensions in the vehicle configuration, the configuration and
// axle messages, the message of the mounted cab's and platform's skins (kind 23) and, on a
// reconfiguration, the movie skin message (kind 25).
#include "CarPriv.h"

#include "DStore.h"
#include "InfoUtils.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Susp.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace vq::carmodel;

namespace {

using vq::vehicle::putFloat;
using vq::vehicle::putU16;

constexpr int MsgSkins = 23, MsgMovieSkin = 25, SkinsLen = 148;

const double *wheelPos(int i)
{
    return car.pSuspMod[i]->WheelBdy.pos;
}

// A skin table of exactly six values; false (and nothing kept) otherwise.
bool skinTable(tInfos *vhcl, const char *key, double out[6])
{
    int n = 0;
    double *t = InfoGetTable(vhcl, key, 1, &n);
    const bool ok = t != nullptr && n == 6;
    if (ok)
        memcpy(out, t, 6 * sizeof(double));
    free(t);
    return ok;
}

// Each value in single precision, less the joint in single precision.
void putRel(uint8_t *p, const double v[3], const double joint[3])
{
    for (int k = 0; k < 3; k++)
        putFloat(p + 4 * k, (double)((float)v[k] - (float)joint[k]));
}

// One mounted body's block of message 23 (72 bytes from its flag on).
void skinBlock(uint8_t *p, const tEMB &e, const double c1[3], const double c2[3])
{
    p[0] = 1;
    for (int k = 0; k < 3; k++)
        putFloat(p + 4 + 4 * k, e.Joint[k]);
    putRel(p + 16, c1, e.Joint);
    putRel(p + 28, c2, e.Joint);
    for (int k = 0; k < 3; k++)
        putFloat(p + 40 + 4 * k, e.Bdy.pos[k]);
    putFloat(p + 52, e.Bdy.mass);
}

} // namespace

namespace vq::carmodel {

void vehicleSkin(tInfos *vhcl, double s[6])
{
    const int nAx = Vehicle_nAxle;
    double T[6];
    if (skinTable(vhcl, "Vehicle.OuterSkin", T)) {
        s[0] = std::fmin(T[0], car.Hitch.pos_Fr[0]);
        for (int k = 1; k < 6; k++)
            s[k] = T[k];
        return;
    }
    double left = std::fmax(wheelPos(0)[1], wheelPos(2)[1]), right = std::fmin(wheelPos(1)[1], wheelPos(3)[1]);
    if (nAx >= 1) {
        left = std::fmax(left, wheelPos(4)[1]);
        right = std::fmin(right, wheelPos(5)[1]);
    }
    if (nAx == 2) {
        left = std::fmax(left, wheelPos(6)[1]);
        right = std::fmin(right, wheelPos(7)[1]);
    }
    const double q = 0.25 * car.WheelBase;
    const double xRL = nAx >= 1 ? std::fmin(wheelPos(2)[0], wheelPos(4)[0]) : wheelPos(2)[0];
    const double zRL = nAx >= 1 ? std::fmin(wheelPos(2)[2], wheelPos(4)[2]) : wheelPos(2)[2];
    // A hitch behind the guessed rear end reaches 5 cm into the skin; one inside the car (as a car
    // without a trailer has it, just behind its rear axle) leaves the car its length, as the
    // given skin's rear end is bounded by the hitch only from behind.
    double rear = xRL - std::fmax(1.0, q);
    if (car.Hitch.pos[0] - 0.05 < rear)
        rear = car.Hitch.pos[0] - 0.05;
    s[0] = rear;
    s[1] = left + 0.12;
    s[2] = zRL - 0.05;
    s[3] = wheelPos(1)[0] + std::fmax(1.2, q);
    s[4] = right - 0.12;
    s[5] = wheelPos(1)[2] + 1.2;
}

} // namespace vq::carmodel

namespace vq::carmodel {

std::array<uint8_t, 148> mountedSkinsMsg(tInfos *vhcl, const double skin[6])
{
    std::array<uint8_t, SkinsLen> msg{};
    putU16(msg.data(), MsgSkins);
    const double *fl = wheelPos(0), *fr = wheelPos(1), *rl = wheelPos(2);
    // Corners from the body's skin table; false without one, with the derived corners (the front
    // upper one at the vehicle's skin).
    auto corners = [&](const char *key, const double derived[3], double c1[3], double c2[3]) {
        double T[6];
        const bool given = skinTable(vhcl, key, T);
        for (int k = 0; k < 3; k++) {
            c1[k] = given ? T[k] : derived[k];
            c2[k] = given ? T[3 + k] : skin[3 + k];
        }
        return given;
    };
    double cab1[3], cab2[3];
    if (car.Cab.InUse) {
        const tEMB &e = car.Cab;
        const double derived[3] = {std::fmin(fl[0] - 1.5 * fl[2], e.Bdy.pos[0] - 0.5 + e.Joint[0]), skin[1],
                                   2.5 * fl[2]};
        corners("Cab.OuterSkin", derived, cab1, cab2);
        skinBlock(msg.data() + 4, e, cab1, cab2);
    }
    if (car.Plf.InUse) {
        const double derived[3] = {skin[0], skin[1], 2.5 * rl[2]};
        double c1[3], c2[3];
        if (!corners("Plf.OuterSkin", derived, c1, c2))
            c2[0] = car.Cab.InUse ? cab1[0] - fr[2] : fr[0] - 2.5 * fr[2];
        skinBlock(msg.data() + 76, car.Plf, c1, c2);
    }
    return msg;
}

} // namespace vq::carmodel

extern "C" {

void Car_Tire2Cfg(int i)
{
    if (i < 0 || i >= 8)
        return;
    tVhclCfgWheel &w = Vehicle.Cfg.Wheel[i];
    const bool twin = hasTwin(i);
    const tTire *t = car.pTire[i];
    const tTireHead *h = t != nullptr ? static_cast<const tTireHead *>(t->Inst) : nullptr;
    if (h != nullptr) {
        w.NomRadius = h->NomRadius;
        w.RimRadius = h->RimRadius;
        w.NomWidth = h->NomWidth;
        w.FLoadMax = h->FLoadMax;
    } else {
        w.NomRadius = 0.3;
        w.RimRadius = 0.22;
        w.NomWidth = 0.09;
        w.FLoadMax = 4000;
    }
    w.TwinWidth = twin ? w.NomWidth : 0;
    const double o = car.pSuspMod[i]->TwinOfs[1];
    w.OffsetOuter = i % 2 == 0 ? o : -o;
    w.OffsetInner = -w.OffsetOuter;
}

void Car_CreateAnimMsg(tInfos *vhcl)
{
    const char *skinName = iGetStrOpt(vhcl, "Movie.Skin.FName", "");
    const std::string movieSkin = skinName != nullptr ? skinName : "";
    if (SimCore.Reconfig) {
        std::vector<uint8_t> m(movieSkin.size() + 5, 0);
        putU16(m.data(), MsgMovieSkin);
        memcpy(m.data() + 4, movieSkin.c_str(), movieSkin.size() + 1);
        SimCore_Anim_PublishMsg(MsgMovieSkin, m.data(), (int)m.size());
    }
    if (tInfos *info = DStoreGetInfo(SimCore.DStore)) {
        InfoSetStr(info, "Anim.VehicleClass", "Car");
        InfoSetStr(info, "Anim.Vehicle.MovieSkin", movieSkin.c_str());
        InfoAddLineBehind(info, "Anim.Vehicle.MovieSkin", "");
    }
    const int nW = wheelCount();
    if (nW < 4)
        return; // a car without its four wheels has no skin to derive
    tVhclCfg &cfg = Vehicle.Cfg;
    double skin[6];
    vehicleSkin(vhcl, skin);
    memcpy(cfg.OuterSkin, skin, sizeof skin);
    const int nAx = Vehicle_nAxle;
    cfg.OverhangFront = skin[3] - 0.5 * (wheelPos(0)[0] + wheelPos(1)[0]);
    if (cfg.OverhangFront < 0) {
        LogWarnF(EC_Init, "Vehicle Outer Skin: The x-position of the front upper point is smaller than the front axle");
        cfg.OverhangFront = 0;
    }
    const int rl = nAx >= 1 ? 4 : 2;
    cfg.OverhangRear = 0.5 * (wheelPos(rl)[0] + wheelPos(rl + 1)[0]) - skin[0];
    if (cfg.OverhangRear < 0) {
        LogWarnF(EC_Init, "Vehicle Outer Skin: The x-position of the rear lower point is bigger than the rear axle");
        cfg.OverhangRear = 0;
    }
    cfg.dySkin1 = skin[1] - car.PoI.pos[1];
    cfg.dySkin2 = skin[4] - car.PoI.pos[1];
    copy3(cfg.Body_pos, car.ConBody1.pos);
    cfg.Body_mass = car.ConBody1.mass;
    cfg.Body_Iyy = car.ConBody1.I[1][1];
    copy3(cfg.Hitch_pos, car.Hitch.pos);
    for (int i = 0; i < nW; i++)
        copy3(cfg.Wheel[i].pos, car.pSuspMod[i]->WCBdy.pos);
    if (VehicleModelId == 1) {
        cfg.MsgFlag = 1;
        copy3(cfg.MsgExtra, car.Flex.JointFr1Fr1B);
    }
    cfg.AnimRef = car.SlotCar.Pos_x;
    for (int i = 0; i < nW; i++)
        Car_Tire2Cfg(i);
    Vehicle_CreateVhclMsgFromCfg(1);
    const std::array<uint8_t, SkinsLen> msg = mountedSkinsMsg(vhcl, skin);
    SimCore_Anim_PublishMsg(MsgSkins, msg.data(), SkinsLen);
    for (int a = 0; a < nW / 2; a++)
        Susp_KnC_CreateAnimMsg(car.pAxle[a]);
}

} // extern "C"
