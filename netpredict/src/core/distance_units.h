#pragma once
// The two distance-matrix output units of IDIST > 0, without I/O. They are fed
// from the NFEED cells of layer NL - 1; unit m (1, 2) has its weights at
// (m - 1) x (NFEED + 1) + 1 .. + NFEED of DMSYN and its threshold at
// m x (NFEED + 1). INPUT refuses NFEED > 100, so the 202 entries hold them.
// Arithmetic as in core/training.h.
#include "core/fault.h"
#include "core/run_state.h"

#include <cstdint>

namespace veldra {

// DMPROP: DMACT(1..2) from layer NL - 1 with the weights dw (DMSYN).
void DMPROP(RunState& s, const float* dw);

// DELTDM: DMDELTA(m) = e / (1 - e x e), e = DMVAL(iseq, ipos, m) - DMACT(m)
// (e when 1 - e x e is 0). Returns 1 when some |d| > BACKPROP LIMIT, else 0.
int32_t DELTDM(RunState& s, int32_t iseq, int32_t ipos);

// DMGRAD: adds DMDELTA(m) x DMSYN of each cell of layer NL - 1 to its error sum,
// cell by cell (m inner); DMDELTA still lacks its derivative factor here.
void DMGRAD(RunState& s);

// DMBPAS: DMDELTA(m) times DMACT(1 - DMACT), then g = ETA x DMDELTA(m) added as
// g x activity to unit m's weights in dw (DMSYN or DDMSYN) and g to its
// threshold. Fault: MOMENTUM TERM >= 0, before anything changes.
[[nodiscard]] Fault DMBPAS(RunState& s, float* dw);

// DMUPDT: DMSYN += DDMSYN over the 202 entries, and DDMSYN := 0.
void DMUPDT(RunState& s);

// DMHITS: of the window at (iseq, ipos), the units whose value and activity are
// both below 0.5 (low) and both above 0.5 (high); 0.5 counts in neither.
struct DmHits {
  int32_t low = 0, high = 0;
};
DmHits DMHITS(const RunState& s, int32_t iseq, int32_t ipos);

}  // namespace veldra
