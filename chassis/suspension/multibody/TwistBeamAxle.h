// TwistBeamAxle.h — the TwistBeam kind on the link-axle frame: its record and what it supplies to
// the frame (keys, geometry, equations, the joints' torques, rest unknowns, printout, quantities,
// animation message).
#pragma once

#include "LinkAxle.h"
#include "TwistBeamEq.h"

namespace vq::twistbeam {

extern const linkaxle::KindInfo kTwistBeam;

class TwistBeamAxle final : public linkaxle::LinkAxle {
public:
    TwistBeamAxle() : LinkAxle(m.ax, kTwistBeam) {}
    ~TwistBeamAxle() override { Susp_TwistBeam_Eq_Delete(&m); }

    tSuspMBSModel m{};

    bool readKind(struct tInfos *inf) override;
    void geometry() override;
    int makeEquations() override;
    void kinematics() override
    {
        if (ax.UseLEIF)
            Susp_TwistBeam_LEIF_MS_Kin_Calc(&m);
        else
            Susp_TwistBeam_MV_Kin_Calc(&m);
    }
    void dynamics(double h) override
    {
        if (ax.UseLEIF)
            Susp_TwistBeam_LEIF_MS_Dyn_Calc(&m, h, ax.dano);
        else
            Susp_TwistBeam_MV_Dyn_Calc(&m);
    }
    void jacobian() override { Susp_TwistBeam_LEIF_MS_Jacobi_Calc(&m); }
    // The joints' springs and dampers: the arms' against the beam per angle, the carriers' about z.
    void kindForces() override;
    void setRest(const double *v) override;
    void restResiduals(double *r) const override;
    linkaxle::CarrierMass carrierMass(int side) const override;
    void printParams() const override;
    void declGroups(tDDefPrefix *p, const char *base) override;
    int animMessage(unsigned char *out, int *msgKind) const override;
    std::unique_ptr<linkaxle::LinkAxle> blank() const override { return std::make_unique<TwistBeamAxle>(); }
    int defaultOSRate() const override { return 1; }
    const char *heightName() const override { return "tz_RefWheel2WC"; }
};

// The TwistBeam instance behind the framework's model pointer.
inline TwistBeamAxle *twistBeamOf(void *model)
{
    return static_cast<TwistBeamAxle *>(linkaxle::axleOf(model));
}

} // namespace vq::twistbeam

extern "C" {
// The kind's operations (the framework reaches them through its registration).
void *TwistBeam_New(struct tInfos *inf, tSuspKnC_CfgIF *cfg, const char *kindKey, const char *prefix);
int TwistBeam_Calc(void *model, tSuspKnCIF *own, tSuspKnCIF *opp, double dt);
void TwistBeam_Delete(void *model);
void TwistBeam_CreateAnimMsg(void *model, int, int);
}
