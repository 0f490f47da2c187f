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

VQ_LINKAXLE_DECLARE(FourLinkExtend)
