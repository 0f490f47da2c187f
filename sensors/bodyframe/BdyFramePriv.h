// BdyFramePriv.h — the once-per-cycle derivation of a frame's fields, shared by the registry's
// step and the body sensors (whichever comes first in a cycle).
#pragma once

#include "BdyFrame.h"

namespace vq::bdyframe {

constexpr double kGravity = 9.806;

// Derives g_1, a_1, alpha_1, the transfer matrices and, for frames outside the fixed mount table,
// v_1 and omega_1; skipped when the frame was already derived in the current cycle.
void update(tBdyFrame *frame);

} // namespace vq::bdyframe
