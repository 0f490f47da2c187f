// DoubleWishboneExtendAxle.h — the DoubleWishboneExtend kind on the link-axle frame: the
// DoubleWishbone kind with its lower wishbones and stabilizer bar on a subframe (four bushings to
// the vehicle) and its rack sliding in a steering box (two bushings to the subframe). It keeps the
// DoubleWishbone readers, geometry, maps and quantities and adds what the two bodies change.
#pragma once

#include "DoubleWishboneAxle.h"
#include "DoubleWishboneExtendEq.h"

namespace vq::doublewishboneext {

extern const linkaxle::KindInfo kDoubleWishboneExtend;

class DoubleWishboneExtendAxle : public doublewishbone::DoubleWishboneAxle {
public:
    DoubleWishboneExtendAxle() : DoubleWishboneAxle(kDoubleWishboneExtend)
    {
        x.dw = &m;
        lowBushNames[0] = "F2Sub";
        lowBushNames[1] = "R2Sub";
    }
    ~DoubleWishboneExtendAxle() override { Susp_DoubleWishboneExtend_Eq_Delete(&x); }

    tSuspMBSModel x{};

    bool readKind(struct tInfos *inf) override;
    void geometry() override;
    VQ_LINKAXLE_EQUATIONS(DoubleWishboneExtend, x, doublewishboneext::fillPtrTables)
    void setRest(const double *v) override;
    void restResiduals(double *r) const override;
    void printParams() const override;
    void declGroups(tDDefPrefix *p, const char *base) override;
    std::unique_ptr<linkaxle::LinkAxle> blank() const override { return std::make_unique<DoubleWishboneExtendAxle>(); }
};

inline DoubleWishboneExtendAxle *doubleWishboneExtendOf(void *model)
{
    return static_cast<DoubleWishboneExtendAxle *>(linkaxle::axleOf(model));
}

} // namespace vq::doublewishboneext

VQ_LINKAXLE_DECLARE(DoubleWishboneExtend)
