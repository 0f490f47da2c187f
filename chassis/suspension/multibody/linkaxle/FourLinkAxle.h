// FourLinkAxle.h — the FourLink kind on the link-axle frame: its record and what it supplies to
// the frame (keys, geometry, equations, rest unknowns, printout, quantities, animation message).
#pragma once

#include "FourLinkEq.h"
#include "LinkAxle.h"

namespace vq::fourlink {

extern const linkaxle::KindInfo kFourLink;

class FourLinkAxle final : public linkaxle::LinkAxle {
public:
    FourLinkAxle() : LinkAxle(m.ax, kFourLink) {}
    ~FourLinkAxle() override { Susp_FourLink_Eq_Delete(&m); }

    tSuspMBSModel m{};

    bool readKind(struct tInfos *inf) override;
    void geometry() override;
    int makeEquations() override;
    void kinematics() override
    {
        if (ax.UseLEIF)
            Susp_FourLink_LEIF_MS_Kin_Calc(&m);
        else
            Susp_FourLink_MV_Kin_Calc(&m);
    }
    void dynamics(double h) override
    {
        if (ax.UseLEIF)
            Susp_FourLink_LEIF_MS_Dyn_Calc(&m, h, ax.dano);
        else
            Susp_FourLink_MV_Dyn_Calc(&m);
    }
    void jacobian() override { Susp_FourLink_LEIF_MS_Jacobi_Calc(&m); }
    void kindForces() override
    {
        for (tSide &d : m.S)
            d.TrlArm.Trq2WC_z = d.TrlArm.cT * d.TrlArm.r_z + d.TrlArm.kT * d.TrlArm.rv_z;
    }
    void setRest(const double *v) override;
    void restResiduals(double *r) const override;
    linkaxle::CarrierMass carrierMass(int side) const override;
    void printParams() const override;
    void declGroups(tDDefPrefix *p, const char *base) override;
    int animMessage(unsigned char *out, int *msgKind) const override;
    std::unique_ptr<linkaxle::LinkAxle> blank() const override { return std::make_unique<FourLinkAxle>(); }

private:
    bool spinHeld(const tLinkEnds &e, const char *link) const;
};

// The FourLink instance behind the framework's model pointer.
inline FourLinkAxle *fourLinkOf(void *model)
{
    return static_cast<FourLinkAxle *>(linkaxle::axleOf(model));
}

} // namespace vq::fourlink

extern "C" {
// The kind's operations (the framework reaches them through its registration).
void *FourLink_New(struct tInfos *inf, tSuspKnC_CfgIF *cfg, const char *kindKey, const char *prefix);
int FourLink_Calc(void *model, tSuspKnCIF *own, tSuspKnCIF *opp, double dt);
void FourLink_Delete(void *model);
void FourLink_CreateAnimMsg(void *model, int, int);
}
