// FourLinkAxle.h — the FourLink kind on the link-axle frame: its record and what it supplies to
// the frame (keys, geometry, equations, rest unknowns, printout, quantities, animation message).
#pragma once

#include "FourLinkEq.h"
#include "LinkAxle.h"

namespace vq::fourlink {

extern const linkaxle::KindInfo kFourLink;

// What both FourLink kinds supply, on a record that begins with FourLink's; a kind with more bodies
// adds its keys, geometry, rest unknowns and printout through the hooks.
class FourLinkKind : public linkaxle::LinkAxle {
public:
    tSuspMBSModel &m;

    bool readKind(struct tInfos *inf) override;
    void geometry() override;
    VQ_LINKAXLE_EQUATIONS(FourLink, m, fourlink::fillPtrTables)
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
    void holdFreeTurns(bool on) override;

protected:
    FourLinkKind(tSuspMBSModel &record, const linkaxle::KindInfo &info) : LinkAxle(record.ax, info), m(record) {}
    // The stabilizer bar's bearings, read first (FourLink: on the vehicle).
    virtual bool readBearings(struct tInfos *inf);
    // The kind's own geometry after the links' bushings are listed and before the stabilizer
    // links' (the bushings' order is the order of their evaluation).
    virtual void moreGeometry() {}
    // The rest offsets of the links' and the stabilizer links' bushings from v (the plungers'
    // first); the next unknown. Nothing is turned into the bushings' axes yet.
    const double *linkRest(const double *v);
    // Where the printout differs: the heads of the bodies, the joints and the bushings, and the
    // vectors after the trailing arms' among the forces.
    enum class PrintAt { Bodies, Joints, Forces, Bushings };
    virtual void printMore(PrintAt) const {}

private:
    // A link whose bushing gives it (next to) no stiffness about the link's own axis, and what the
    // closure solves add to its bushing's rotational stiffness.
    struct FreeTurn {
        tBushing *bush;
        double add[3];
        int rotOn;
    };
    FreeTurn freeTurns[6];
    int nFreeTurns = 0;
    void findFreeTurns();
};

class FourLinkAxle final : public FourLinkKind {
public:
    FourLinkAxle() : FourLinkKind(record, kFourLink) {}
    ~FourLinkAxle() override { Susp_FourLink_Eq_Delete(&m); }
    std::unique_ptr<linkaxle::LinkAxle> blank() const override { return std::make_unique<FourLinkAxle>(); }

private:
    tSuspMBSModel record{};
};

// The FourLink instance behind the framework's model pointer.
inline FourLinkAxle *fourLinkOf(void *model)
{
    return static_cast<FourLinkAxle *>(linkaxle::axleOf(model));
}

} // namespace vq::fourlink

VQ_LINKAXLE_DECLARE(FourLink)
