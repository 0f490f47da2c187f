// Susp_KnC_FourLinkExtend.cpp — the multibody axle kind "FourLinkExtend": FourLink with a subframe,
// a free body on four bushings to the vehicle that bears the lower and upper links' and the steering
// rods' bushings and the stabilizer bar's bearings; the trailing arms and the springs' and dampers'
// upper mounts stay on the vehicle. What differs from FourLink: the subframe's keys in place of the
// vehicle's bar bearings, its geometry, its four rest unknowns, its equations, its printout and its
// quantity group.
#include "FourLinkAxle.h"
#include "FourLinkExtendAxle.h"

#include "Bushing.h"

#include "DataDict.h"
#include "Log.h"
#include "ModelManager.h"
#include "ParamGet.h"
#include "Vec3.h"

#include <string>

using namespace vq::vec3;
using namespace vq::linkaxle;

namespace vq::fourlinkext {

const KindInfo kFourLinkExtend = {"FourLinkExtend", "FourLink", nDOF, 42};

namespace {

// The mounts' names in the order of their keys and of the record.
const char *const kMountKey[nMounts] = {"FL2Vhcl", "RL2Vhcl", "FR2Vhcl", "RR2Vhcl"};

class FourLinkExtendAxle final : public fourlink::FourLinkKind {
public:
    FourLinkExtendAxle() : FourLinkKind(record, kFourLinkExtend) {}
    ~FourLinkExtendAxle() override { Susp_FourLinkExtend_Eq_Delete(&record); }

    VQ_LINKAXLE_EQUATIONS(FourLinkExtend, record, fourlinkext::fillPtrTables)
    void setRest(const double *v) override;
    void restResiduals(double *r) const override;
    void declGroups(tDDefPrefix *p, const char *base) override;
    std::unique_ptr<LinkAxle> blank() const override { return std::make_unique<FourLinkExtendAxle>(); }

    tSuspMBSModel record{};

protected:
    bool readBearings(struct tInfos *inf) override;
    void moreGeometry() override;
    void printMore(PrintAt at) const override;
};

// The subframe in place of the vehicle's bar bearings: its mounts, its body, then the bearings on it.
// A bad mount refuses the axle as a bad link bushing does; the inertia is required (a subframe
// without it has nothing against its turning but the lever of what it carries).
bool FourLinkExtendAxle::readBearings(tInfos *inf)
{
    bool ok = true;
    for (int k = 0; k < nMounts; k++)
        ok = Bushing_New(inf, "Subframe", kMountKey[k], &record.Subfrm.Bush[k]) == 0 && ok;
    if (!iEntryExists(inf, "Subframe.I")) {
        iGetDbl(inf, "Subframe.I"); // the getter's message and count
        return false;
    }
    if (!readBody(inf, "Subframe", record.Subframe) || !ok)
        return false;
    ok = readPos(inf, "Subframe.Joint2StBarL.pos", m.S[0].Joint2StBar);
    return readPos(inf, "Subframe.Joint2StBarR.pos", m.S[1].Joint2StBar) && ok;
}

// The subframe's centre is the mean of its mounts; the links' bushings on it and the bar bearings
// are taken from there in its axes. The mounts are evaluated FL, FR, RL, RR.
void FourLinkExtendAxle::moreGeometry()
{
    tSuspMBSModel &r = record;
    double c[3] = {0, 0, 0};
    for (const tBushing &b : r.Subfrm.Bush)
        for (int k = 0; k < 3; k++)
            c[k] += 0.25 * b.pos[k];
    copy3(r.Vhcl2Sub, c);
    copy3(r.Subframe.pos, c);
    setIdentity(r.Subfrm.TrBdy2Vhcl);
    for (int k = 0; k < nMounts; k++) {
        const double *at = r.Subfrm.Bush[k].pos;
        sub(at, c, r.Sub2Mount[k].xtof);
        copy3(r.Sub2Mount[k].t, at);
        r.Sub2Mount[k].TrBdy2Vhcl = r.Subfrm.TrBdy2Vhcl;
        copy3(r.Vhcl2Mount[k].xtof, at);
        copy3(r.Vhcl2Mount[k].t, at);
        r.Vhcl2Mount[k].TrBdy2Vhcl = ax.VhclTrBdy2Vhcl;
    }
    for (fourlink::tSide &d : r.S) {
        for (fourlink::tLink3 *l : {&d.WshLow, &d.WshUpp, &d.StrRod}) {
            sub(l->e.Bush2Vhcl.pos, c, l->e.Vhcl2Link.xtof);
            l->e.Vhcl2Link.TrBdy2Vhcl = r.Subfrm.TrBdy2Vhcl;
        }
        sub(d.Joint2StBar, c, d.Vhcl2StabiBar);
    }
    for (int k : {MountFL, MountFR, MountRL, MountRR})
        addBushing(&r.Subfrm.Bush[k], &r.Sub2Mount[k], &r.Vhcl2Mount[k]);
}

// FourLink's unknowns, then the mounts' offsets shared by all four along x and along y, by the
// front pair and by the rear pair along z.
void FourLinkExtendAxle::setRest(const double *v)
{
    const double *u = linkRest(v);
    for (int k = 0; k < nMounts; k++) {
        tBushing &b = record.Subfrm.Bush[k];
        b.Length0[0] = u[0];
        b.Length0[1] = u[1];
        b.Length0[2] = k == MountFL || k == MountFR ? u[2] : u[3];
    }
    for (int i = 0; i < nBushings; i++)
        Bushing_Trl02FrBush(bushings[i].b);
}

// FourLink's residuals, then the subframe's translations and its pitch; its roll and yaw have no
// unknown of their own.
void FourLinkExtendAxle::restResiduals(double *r) const
{
    FourLinkKind::restResiduals(r);
    r += fourlink::nDOF;
    for (int k = 0; k < 3; k++)
        *r++ = record.Subfrm.a[k];
    *r = record.Subfrm.ra_zyx[1];
}

void FourLinkExtendAxle::printMore(PrintAt at) const
{
    const tSuspMBSModel &r = record;
    switch (at) {
    case PrintAt::Bodies: Bdy_Log(&r.Subframe, "Subframe"); break;
    case PrintAt::Joints: logVec("Vhcl2Sub:", r.Vhcl2Sub); break;
    case PrintAt::Forces: {
        const char *const label[nMounts] = {"Vhcl2SubFL:", "Vhcl2SubRL:", "Vhcl2SubFR:", "Vhcl2SubRR:"};
        for (int k = 0; k < nMounts; k++)
            logVec(label[k], r.Vhcl2Mount[k].xtof);
        break;
    }
    case PrintAt::Bushings:
        Bushing_Log("SubFL2Vhcl", &r.Subfrm.Bush[MountFL]);
        Bushing_Log("SubFR2Vhcl", &r.Subfrm.Bush[MountFR]);
        Bushing_Log("SubRL2Vhcl", &r.Subfrm.Bush[MountRL]);
        Bushing_Log("SubRR2Vhcl", &r.Subfrm.Bush[MountRR]);
        break;
    }
}

void FourLinkExtendAxle::declGroups(tDDefPrefix *p, const char *base)
{
    FourLinkKind::declGroups(p, base);
    DDefPrefix(p, "%sSubfrm.", base);
    for (int k = 0; k < nMounts; k++)
        Bushing_DeclQuants(p, kMountKey[k], &record.Subfrm.Bush[k]);
    DDefMeaning("subframe's displacement from its design centre against the vehicle, vehicle axes");
    DDefDouble4_3x1c(p, "t", "m", record.Subfrm.t, DVA_None);
    DDefMeaning("subframe's velocity against the vehicle, vehicle axes");
    DDefDouble4_3x1c(p, "v", "m/s", record.Subfrm.v, DVA_None);
    DDefMeaning("subframe's acceleration against the vehicle, vehicle axes");
    DDefDouble4_3x1c(p, "a", "m/s^2", record.Subfrm.a, DVA_None);
    DDefMeaning("subframe's angles against the vehicle about x, y, z, turned in the order z, y, x");
    DDefDouble4_3x1(p, "r_zyx", "rad", record.Subfrm.r_zyx, DVA_None);
    DDefMeaning("rates of the subframe's angles r_zyx");
    DDefDouble4_3x1(p, "rv_zyx", "rad/s", record.Subfrm.rv_zyx, DVA_None);
    DDefMeaning("accelerations of the subframe's angles r_zyx");
    DDefDouble4_3x1(p, "ra_zyx", "rad/s^2", record.Subfrm.ra_zyx, DVA_None);
}

} // namespace

// The record behind the framework's model pointer of a FourLinkExtend axle.
tSuspMBSModel *recordOf(void *model)
{
    return &static_cast<FourLinkExtendAxle *>(axleOf(model))->record;
}

} // namespace vq::fourlinkext

VQ_LINKAXLE_DEFINE(FourLinkExtend, vq::fourlinkext::FourLinkExtendAxle)
