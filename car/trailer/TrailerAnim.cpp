// TrailerAnim.cpp — what animation clients learn of a trailer at its creation: the body and hitch
// geometry (message 12) and the wheels (message 16), both big-endian, and the axles' messages; the
// trailer's outer skin for the environment and its rear overhang.
#include "TrailerPriv.h"

#include "DStore.h"
#include "InfoUtils.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Susp.h"
#include "VhclHelpers.h"

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace vq::trailermodel;

namespace {

// The body message has a fixed length: its last field, three floats from offset 204, ends at byte
// 216. The wheel message is sized by the wheel count instead.
constexpr int MsgBody = 12, MsgWheels = 16, BodyLen = 216;

// Writes at byte offsets into a buffer that must already have its full length; nothing here grows
// it.
struct Writer {
    std::vector<uint8_t> &b;
    void u16(size_t at, unsigned v) { vq::vehicle::putU16(&b[at], v); }
    void f32(size_t at, double v) { vq::vehicle::putFloat(&b[at], v); }
    void f32s(size_t at, const double *v, int n)
    {
        for (int i = 0; i < n; i++)
            f32(at + 4 * (size_t)i, v[i]);
    }
};

// "Vehicle.OuterSkin" with exactly six numbers, else the box of the outer dimensions.
void outerSkin(tInfos *inf, const tTrailerModel &tr, double box[6])
{
    int n = 0;
    double *t = iEntryExists(inf, "Vehicle.OuterSkin") ? InfoGetTable(inf, "Vehicle.OuterSkin", 1, &n) : nullptr;
    if (t != nullptr && n == 6) {
        for (int k = 0; k < 6; k++)
            box[k] = t[k];
    } else {
        // Two opposite corners, rear left bottom and front right top. With L 6, W 2 and the body
        // at x -3, y 0, x runs from -6 to 0 and y from 1 to -1; z starts at the hitch's height.
        const double L = tr.OuterDim[0], W = tr.OuterDim[1], H = tr.OuterDim[2], hz = tr.Hitch.pos[2];
        box[0] = tr.Body.pos[0] - 0.5 * L;
        box[1] = tr.Body.pos[1] + 0.5 * W;
        box[2] = hz;
        box[3] = box[0] + L;
        box[4] = box[1] - W;
        box[5] = hz + H;
    }
    free(t);
}

std::vector<uint8_t> bodyMsg(const tTrailerModel &tr, const double box[6])
{
    // Filled with zeros first, so the slots of wheels the trailer lacks and the drawbar fields of
    // a semitrailer go out as 0.
    std::vector<uint8_t> b(BodyLen, 0);
    Writer w{b};
    const int nW = wheelCount(tr);
    w.u16(0, MsgBody);
    b[2] = (uint8_t)nW;
    b[4] = (uint8_t)tr.Index;
    w.f32s(8, box, 6);
    w.f32s(44, tr.ConBdy1.pos, 3);
    w.f32(56, tr.ConBdy1.mass);
    w.f32(60, tr.ConBdy1.I[1][1]);
    const bool drawbar = tr.VehicleModel >= TrailerModel_Drawbar2Axle;
    w.f32s(64, drawbar ? tr.Pvt.JointPos : tr.Hitch.pos, 3);
    for (int i = 0; i < nW; i++)
        w.f32s(76 + 12 * (size_t)i, tr.pSuspMod[i]->DesignPos, 3);
    // For a drawbar trailer each position counts from the joint before it: drawbar joint from
    // turntable joint, hitch from drawbar joint.
    if (drawbar) {
        w.f32s(188, tr.Drw.JointPos, 3);
        w.f32(200, tr.Hitch.pos[0]);
    }
    const double noHitch2[3] = {0, 0, -1};
    w.f32s(204, tr.Index == 0 && trailerCount() == 2 ? tr.Hitch2.pos : noHitch2, 3);
    return b;
}

std::vector<uint8_t> wheelMsg(tTrailerModel &tr)
{
    const int nW = wheelCount(tr);
    std::vector<uint8_t> b(8 + 32 * (size_t)nW, 0);
    Writer w{b};
    w.u16(0, MsgWheels);
    b[2] = (uint8_t)nW;
    b[3] = (uint8_t)tr.Index;
    for (int k = 0; k < nW; k++) {
        const size_t at = 8 + 32 * (size_t)k;
        const tTireHead *h = headOf(tr, k);
        const bool twin = trailer_HasTwinTires(&tr, k) != 0;
        // Without a tire record the side follows from the wheel number, even left and odd right,
        // and fixed dimensions stand in.
        const int side = h != nullptr ? h->Side : (k % 2 == 0 ? 1 : -1);
        const double s = tr.pSuspMod[k]->TwinOfs[1];
        const double width = h != nullptr ? h->NomWidth : 0.09;
        b[at] = (uint8_t)k;
        b[at + 1] = (uint8_t)(int8_t)side;
        w.f32(at + 4, h != nullptr ? h->NomRadius : 0.3);
        w.f32(at + 8, h != nullptr ? h->RimRadius : 0.22);
        // The offset is mirrored between the sides: with s 0.15 a left wheel has its tire at 0.15
        // and the twin at -0.15, a right wheel the reverse. A twin width of 0 tells that there is
        // no twin.
        w.f32(at + 12, side > 0 ? s : -s);
        w.f32(at + 16, width);
        w.f32(at + 20, side > 0 ? -s : s);
        w.f32(at + 24, twin ? width : 0.0);
        w.f32(at + 28, h != nullptr ? h->FLoadMax : 4000);
    }
    return b;
}

} // namespace

extern "C" {

void Trailer_CreateAnimMsg(tInfos *inf, tTrailer *pub, tTrailerModel *tr)
{
    if (tInfos *info = DStoreGetInfo(SimCore.DStore)) {
        char key[40];
        snprintf(key, sizeof key, "Anim.Trailer.%d.MovieSkin", tr->Index);
        InfoSetStr(info, key, iGetStrOpt(inf, "Movie.Skin.FName", ""));
        InfoAddLineBehind(info, key, "");
    }
    double box[6];
    outerSkin(inf, *tr, box);
    for (int k = 0; k < 6; k++)
        VehicleTr[tr->Index].OuterSkin[k] = (float)box[k];
    const int rearLeft = wheelCount(*tr) >= 4 ? 2 : 0;
    // Distance from wheel 2, or wheel 0 with one axle, back to the box's rear end: a wheel at x -4
    // and a rear end at -6 give 2. towedLength() reads it afterwards.
    pub->RearOverhang = std::fmax(0.0, tr->pSuspMod[rearLeft]->DesignPos[0] - box[0]);
    const std::vector<uint8_t> body = bodyMsg(*tr, box);
    SimCore_Anim_PublishMsg(MsgBody, body.data(), (int)body.size());
    const std::vector<uint8_t> wheels = wheelMsg(*tr);
    SimCore_Anim_PublishMsg(MsgWheels, wheels.data(), (int)wheels.size());
    for (int a = 0; a < wheelCount(*tr) / 2; a++)
        Susp_KnC_CreateAnimMsg(tr->pAxle[a]);
}

} // extern "C"
