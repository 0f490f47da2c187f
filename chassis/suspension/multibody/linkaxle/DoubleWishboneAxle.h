// DoubleWishboneAxle.h — the DoubleWishbone kind on the link-axle frame: its record and what it
// supplies to the frame (keys, geometry, equations, the steering rack's input, rest unknowns, the
// steer&comp maps, printout, quantities, animation message). A kind that adds a subframe and a
// steering box derives from it and keeps its readers and builders.
#pragma once

#include "DoubleWishboneEq.h"
#include "LinkAxle.h"

namespace vq::doublewishbone {

extern const linkaxle::KindInfo kDoubleWishbone;

class DoubleWishboneAxle : public linkaxle::LinkAxle {
public:
    DoubleWishboneAxle() : DoubleWishboneAxle(kDoubleWishbone) {}
    ~DoubleWishboneAxle() override { Susp_DoubleWishbone_Eq_Delete(&m); }

    tSuspMBSModel m{};

    bool readKind(struct tInfos *inf) override;
    void geometry() override;
    VQ_LINKAXLE_EQUATIONS(DoubleWishbone, m, doublewishbone::fillPtrTables)
    void kindInputs(const tSuspKnCIF *L, const tSuspKnCIF *R) override;
    int defaultOSRate() const override { return 1; }
    void setRest(const double *v) override;
    void restResiduals(double *r) const override;
    linkaxle::CarrierMass carrierMass(int side) const override;
    void printParams() const override;
    void declGroups(tDDefPrefix *p, const char *base) override;
    int animMessage(unsigned char *out, int *msgKind) const override;
    std::unique_ptr<linkaxle::LinkAxle> blank() const override { return std::make_unique<DoubleWishboneAxle>(); }

protected:
    explicit DoubleWishboneAxle(const linkaxle::KindInfo &info) : LinkAxle(m.ax, info) {}
    // The steering's settings and the steer&comp maps' ("WithSteering" already read).
    bool readSteering(struct tInfos *inf);
    // The keys of the bodies and bushings in their order; the lower wishbones' bushings under the
    // name given ("F2Vhcl"/"R2Vhcl" here), the stabilizer's bearings under the prefix of the body
    // that bears them ("Vehicle" here).
    bool readBodies(struct tInfos *inf, const char *lowF, const char *lowR, const char *barBearer);
    // The design geometry of both sides on the vehicle.
    void sideGeometry();
    // The rest unknowns of this kind (34) from v, the residuals likewise.
    void setOwnRest(const double *v);
    void ownResiduals(double *&r) const;
    // The lower wishbones' bushings' names, front and rear, as read and published.
    const char *lowBushNames[2] = {"F2Vhcl", "R2Vhcl"};
};

// The DoubleWishbone instance behind the framework's model pointer.
inline DoubleWishboneAxle *doubleWishboneOf(void *model)
{
    return static_cast<DoubleWishboneAxle *>(linkaxle::axleOf(model));
}

} // namespace vq::doublewishbone

VQ_LINKAXLE_DECLARE(DoubleWishbone)
