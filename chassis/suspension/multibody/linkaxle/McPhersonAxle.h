// McPhersonAxle.h — the McPherson kind on the link-axle frame: its record and what it supplies to
// the frame (keys, geometry, equations, the steering rack's input, rest unknowns, printout,
// quantities, animation message). Its maps run over the wheels' compression and the rack's travel.
// A kind that adds a subframe and a steering box derives from it and keeps its readers and builders.
#pragma once

#include "LinkAxle.h"
#include "McPhersonEq.h"

namespace vq::mcpherson {

extern const linkaxle::KindInfo kMcPherson;

class McPhersonAxle : public linkaxle::LinkAxle {
public:
    McPhersonAxle() : McPhersonAxle(kMcPherson) {}
    ~McPhersonAxle() override { Susp_McPherson_Eq_Delete(&m); }

    tSuspMBSModel m{};

    bool readKind(struct tInfos *inf) override;
    void geometry() override;
    VQ_LINKAXLE_EQUATIONS(McPherson, m, mcpherson::fillPtrTables)
    // The rack follows the left record's steering coordinate as the cycle gives it, within the maps.
    void kindInputs(const tSuspKnCIF *L, const tSuspKnCIF *) override
    {
        m.StrRack.t_y = L->qSteer;
        m.StrRack.v_y = L->qpSteer;
        m.StrRack.a_y = L->qppSteer;
        holdRack(m.StrRack.t_y, m.StrRack.v_y, m.StrRack.a_y);
    }
    int defaultOSRate() const override { return 2; }
    void setRest(const double *v) override;
    void restResiduals(double *r) const override;
    linkaxle::CarrierMass carrierMass(int side) const override;
    void printParams() const override;
    void declGroups(tDDefPrefix *p, const char *base) override;
    int animMessage(unsigned char *out, int *msgKind) const override;
    std::unique_ptr<linkaxle::LinkAxle> blank() const override { return std::make_unique<McPhersonAxle>(); }
    // Both sides' maps at the left record's rack travel.
    double mapRack(tSuspKnCIF *rec[2], int) const override { return rec[0]->qSteer; }

protected:
    explicit McPhersonAxle(const linkaxle::KindInfo &info) : LinkAxle(m.ax, info) {}
    // The keys of both sides in the kinds' order, each group on its own; false after a message.
    bool readTopMounts(struct tInfos *inf);
    bool readCarriersAndDampers(struct tInfos *inf);
    bool readWishbones(struct tInfos *inf);
    // Each wishbone's ball joint apart from both its bushings, once joints and bushings are read.
    bool wishArmsApart(struct tInfos *inf) const;
    // The rack, the tie rods, the bar (halved) and its links.
    bool readRackToLinks(struct tInfos *inf);
    // Both sides' design geometry, the bar halves and the wishbones' second points on the vehicle
    // (baseCentre null) or on a body of that design centre and orientation; the bushings listed in
    // the order of their evaluation, the kind's own (moreBushings) after the wishbones'.
    void strutGeometry(const double *baseCentre, const double (*baseR)[3]);
    virtual void moreBushings() {}
    // McPherson's rest unknowns from 2 on (the tires' offsets are 0 and 1) into the bushings'
    // offsets, and its residuals: the accelerations that make the design position an equilibrium.
    void setSideRest(const double *v);
    void sideResiduals(double *r) const;
    // "<name>:" padded to 17 and the vector, as the parameter printout has it; both sides' twins.
    static void logPadded(const char *name, const double v[3]);
    static void logBoth(const char *name, const double *l, const double *r);
    // The printout's pieces both kinds have.
    void logJointsTail() const;
    void logCarrierForces() const;
    void logForcesTail() const;
    void logSideBushings(const char *wish) const;
    // The sides' bodies, the rack's travel and the bar's torque; the sides' bushings (the
    // wishbones' under wishF and wishR).
    void declCommon(tDDefPrefix *p);
    void declSideBushings(tDDefPrefix *p, const char *base, const char *wishF, const char *wishR);
    // The midpoint of each side's wishbone bushings.
    double wishMid[2][3] = {};
};

// The McPherson instance behind the framework's model pointer.
inline McPhersonAxle *mcPhersonOf(void *model)
{
    return static_cast<McPhersonAxle *>(linkaxle::axleOf(model));
}

} // namespace vq::mcpherson

VQ_LINKAXLE_DECLARE(McPherson)
