// TwistBeamAxle.h — the TwistBeam kind on the link-axle frame: its record and what it supplies to
// the frame (keys, geometry, equations, the joints' torques, rest unknowns, printout, quantities,
// animation message). The kind whose arms are free bodies on a second bushing to the beam derives
// from it and keeps its readers and builders.
#pragma once

#include "LinkAxle.h"
#include "TwistBeamEq.h"

#include <string>

namespace vq::twistbeam {

extern const linkaxle::KindInfo kTwistBeam;

class TwistBeamAxle : public linkaxle::LinkAxle {
public:
    TwistBeamAxle() : TwistBeamAxle(kTwistBeam) {}
    ~TwistBeamAxle() override { Susp_TwistBeam_Eq_Delete(&m); }

    tSuspMBSModel m{};

    bool readKind(struct tInfos *inf) override;
    void geometry() override;
    VQ_LINKAXLE_EQUATIONS(TwistBeam, m, twistbeam::fillPtrTables)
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
    bool bareForRightModule() const override { return true; }

protected:
    explicit TwistBeamAxle(const linkaxle::KindInfo &info) : LinkAxle(m.ax, info) {}
    // What holds an arm to the beam: its keys after the arm's body ("TrailArmL" and so on), the
    // point where it meets the beam at the design position, the geometry of its points and its
    // bushings (listed after the vehicle bushings).
    virtual bool readArmJoint(struct tInfos *inf, tSide &d, const std::string &arm);
    virtual const double *beamJoint(const tSide &d) const { return d.JointBeam; }
    virtual void armJointGeometry(int) {}
    virtual void armJointBushings() {}
    // The carriers' joint torques about z.
    void carrierTorques();
    // The printout's and the quantities' lines of the arms' joints to the beam.
    virtual void printArmPoints() const {}
    virtual void printArmBushings() const {}
    virtual void printArmTorques() const;
    virtual void declArmJoint(tDDefPrefix *p, tSide &d);
};

// The TwistBeam instance behind the framework's model pointer.
inline TwistBeamAxle *twistBeamOf(void *model)
{
    return static_cast<TwistBeamAxle *>(linkaxle::axleOf(model));
}

} // namespace vq::twistbeam

VQ_LINKAXLE_DECLARE(TwistBeam)
