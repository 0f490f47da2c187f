// TwistBeamExtendAxle.h — the TwistBeamExtend kind on the link-axle frame: the TwistBeam kind whose
// trailing arms are free bodies held by a bushing on the vehicle and one on the beam. It keeps the
// TwistBeam readers, geometry, quantities and printout and adds what the beam bushings change: its
// equations, the rest unknowns, the bushings' keys, points and quantities.
#pragma once

#include "TwistBeamAxle.h"
#include "TwistBeamExtendEq.h"

namespace vq::twistbeamext {

extern const linkaxle::KindInfo kTwistBeamExtend;

class TwistBeamExtendAxle final : public twistbeam::TwistBeamAxle {
public:
    TwistBeamExtendAxle() : TwistBeamAxle(kTwistBeamExtend) {}
    ~TwistBeamExtendAxle() override { Susp_TwistBeamExtend_Eq_Delete(&m); }

    VQ_LINKAXLE_EQUATIONS(TwistBeamExtend, m, twistbeamext::fillPtrTables)
    // The carriers' joints alone: the beam's twist is its bushings'.
    void kindForces() override { carrierTorques(); }
    void setRest(const double *v) override;
    void restResiduals(double *r) const override;
    std::unique_ptr<linkaxle::LinkAxle> blank() const override { return std::make_unique<TwistBeamExtendAxle>(); }

protected:
    bool readArmJoint(struct tInfos *inf, tSide &d, const std::string &arm) override;
    const double *beamJoint(const tSide &d) const override { return d.TrlArm.Bush2TorsBeam.pos; }
    void armJointGeometry(int s) override;
    void armJointBushings() override;
    void printArmPoints() const override;
    void printArmBushings() const override;
    void printArmTorques() const override {}
    void declArmJoint(tDDefPrefix *p, tSide &d) override;
};

inline TwistBeamExtendAxle *twistBeamExtendOf(void *model)
{
    return static_cast<TwistBeamExtendAxle *>(linkaxle::axleOf(model));
}

} // namespace vq::twistbeamext

VQ_LINKAXLE_DECLARE(TwistBeamExtend)
