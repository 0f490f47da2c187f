// McPhersonExtendAxle.h — the McPhersonExtend kind on the link-axle frame: the McPherson kind with
// its wishbones and stabilizer halves on a subframe (four bushings to the vehicle) and its rack
// sliding in a steering box (two bushings to the subframe). It keeps the McPherson readers,
// geometry, maps and quantities and adds what the two bodies change.
#pragma once

#include "McPhersonAxle.h"
#include "McPhersonExtendEq.h"

namespace vq::mcphersonext {

extern const linkaxle::KindInfo kMcPhersonExtend;

class McPhersonExtendAxle : public mcpherson::McPhersonAxle {
public:
    McPhersonExtendAxle() : McPhersonAxle(kMcPhersonExtend) { x.mp = &m; }
    ~McPhersonExtendAxle() override { Susp_McPhersonExtend_Eq_Delete(&x); }

    tSuspMBSModel x{};

    bool readKind(struct tInfos *inf) override;
    void geometry() override;
    VQ_LINKAXLE_EQUATIONS(McPhersonExtend, x, mcphersonext::fillPtrTables)
    void setRest(const double *v) override;
    void restResiduals(double *r) const override;
    void printParams() const override;
    void declGroups(tDDefPrefix *p, const char *base) override;
    std::unique_ptr<linkaxle::LinkAxle> blank() const override { return std::make_unique<McPhersonExtendAxle>(); }

protected:
    // The subframe's mounts and the steering box's bushings, after the wishbones'.
    void moreBushings() override;
};

inline McPhersonExtendAxle *mcPhersonExtendOf(void *model)
{
    return static_cast<McPhersonExtendAxle *>(linkaxle::axleOf(model));
}

} // namespace vq::mcphersonext

VQ_LINKAXLE_DECLARE(McPhersonExtend)
