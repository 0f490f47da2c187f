// FourLinkExtendAxle.h — the FourLinkExtend kind on the link-axle frame (FourLink with its links and
// stabilizer bar borne on a subframe): its operations and, for tests and benches, its record.
#pragma once

#include "FourLinkExtendEq.h"
#include "LinkAxle.h"

namespace vq::fourlinkext {

extern const linkaxle::KindInfo kFourLinkExtend;

// The record of the FourLinkExtend instance behind the framework's model pointer.
tSuspMBSModel *recordOf(void *model);

} // namespace vq::fourlinkext

extern "C" {
// The kind's operations (the framework reaches them through its registration).
void *FourLinkExtend_New(struct tInfos *inf, tSuspKnC_CfgIF *cfg, const char *kindKey, const char *prefix);
int FourLinkExtend_Calc(void *model, tSuspKnCIF *own, tSuspKnCIF *opp, double dt);
void FourLinkExtend_Delete(void *model);
void FourLinkExtend_CreateAnimMsg(void *model, int, int);
}
