// TwistBeamExtendAxle.h — the TwistBeamExtend kind on the link-axle frame: the twist-beam axle whose
// trailing arms are held by a bushing on the vehicle and one on the beam; its record and what it
// supplies to the frame (keys, geometry, equations, the carrier joints' torques, rest unknowns,
// printout, quantities, animation message).
#pragma once

#include "LinkAxle.h"
#include "TwistBeamExtendEq.h"

namespace vq::twistbeamext {

extern const linkaxle::KindInfo kTwistBeamExtend;

class TwistBeamExtendAxle final : public linkaxle::LinkAxle {
public:
    TwistBeamExtendAxle() : LinkAxle(m.ax, kTwistBeamExtend) {}
    ~TwistBeamExtendAxle() override { Susp_TwistBeamExtend_Eq_Delete(&m); }

    tSuspMBSModel m{};

    bool readKind(struct tInfos *inf) override;
    void geometry() override;
    int makeEquations() override;
    void kinematics() override
    {
        if (ax.UseLEIF)
            Susp_TwistBeamExtend_LEIF_MS_Kin_Calc(&m);
        else
            Susp_TwistBeamExtend_MV_Kin_Calc(&m);
    }
    void dynamics(double h) override
    {
        if (ax.UseLEIF)
            Susp_TwistBeamExtend_LEIF_MS_Dyn_Calc(&m, h, ax.dano);
        else
            Susp_TwistBeamExtend_MV_Dyn_Calc(&m);
    }
    void jacobian() override { Susp_TwistBeamExtend_LEIF_MS_Jacobi_Calc(&m); }
    void kindForces() override;
    void setRest(const double *v) override;
    void restResiduals(double *r) const override;
    linkaxle::CarrierMass carrierMass(int side) const override;
    void printParams() const override;
    void declGroups(tDDefPrefix *p, const char *base) override;
    int animMessage(unsigned char *out, int *msgKind) const override;
    std::unique_ptr<linkaxle::LinkAxle> blank() const override { return std::make_unique<TwistBeamExtendAxle>(); }
    int defaultOSRate() const override { return 1; }
    const char *heightName() const override { return "tz_RefWheel2WC"; }
};

inline TwistBeamExtendAxle *twistBeamExtendOf(void *model)
{
    return static_cast<TwistBeamExtendAxle *>(linkaxle::axleOf(model));
}

} // namespace vq::twistbeamext

extern "C" {
void *TwistBeamExtend_New(struct tInfos *inf, tSuspKnC_CfgIF *cfg, const char *kindKey, const char *prefix);
int TwistBeamExtend_Calc(void *model, tSuspKnCIF *own, tSuspKnCIF *opp, double dt);
void TwistBeamExtend_Delete(void *model);
void TwistBeamExtend_CreateAnimMsg(void *model, int, int);
}
