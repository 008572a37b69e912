#include "core/run_state.h"

#include <algorithm>

namespace veldra {

int32_t RunState::cell_room(const Limits& l) {
  // Letter coding: NIALPH cells per slot plus position and size cells; pattern
  // coding: at most one record of values per slot. Both may add composition cells.
  int32_t input = std::max(l.MNIA * l.MNWS + 4, kPatternRecord * l.MNWS) + kCompositionCells;
  // The pattern coding of an even window writes one slot past the window, and
  // the centre slot of a window of size 0 lies past it too.
  int32_t spill = kPatternValues;
  return input + l.MN2H + l.MN3H + l.MN4H + l.MNOA + spill;
}

RunState::RunState(const Limits& limits) : L(limits) {
  const auto n = [](int32_t count) { return static_cast<std::size_t>(count) + 1; };
  LCODES.assign(n(L.NCODES), 0);
  SEQSTART.assign(n(L.NCODES), 0);
  SEQNAM.assign(n(L.NCODES), Name{});
  SEQIN.assign(n(L.MAXDAT), 0);
  SEQOUT.assign(n(L.MAXDAT), 0);
  DMVAL.assign(2 * n(L.MAXDAT), 0.0f);
  PATTRN.assign(n(L.MNIA) * (kPatternValues + 1), 0.0f);

  const int32_t widest = std::max({L.MN2H, L.MN3H, L.MN4H, L.MNOA});
  for (auto& row : ISYN) row.assign(n(widest), 0);
  SYNAPS.assign(n(L.MNSYN), 0.0f);
  DSYNAP.assign(n(L.MNSYNB), 0.0f);
  DMSYN.assign(n(kDmWeights), 0.0f);
  DDMSYN.assign(n(kDmWeights), 0.0f);
  SIGFCT.assign(n(L.NTABLE), 0.0f);

  const std::size_t cells = n(cell_room(L));
  ACTIV.assign(cells, 0.0f);
  DELVEC.assign(cells, 0.0f);
  ERRSUM.assign(cells, 0.0f);

  TARGET.assign(n(L.MAXLET) * n(L.MNOA), 0.0f);
  COMPVC.assign(n(L.NCODES) * n(kCompositionCells), 0.0f);
  SEQCAT.assign(n(L.NCODES) * n(L.MNOA), 0);
  CATTOT.assign(n(L.MNOA) * 3, 0);
  DMCNT.assign(n(L.NCODES) * 3, 0);

  WINSEQ.assign(n(L.MAXDAT), 0);
  WINPOS.assign(n(L.MAXDAT), 0);
  ACCEPT.assign(n(L.MNOA), 0.0f);

  PRDLET.assign(n(L.MAXLET), '\0');
  MATLET.assign(n(L.MAXLET), '\0');
  QUALET.assign(n(L.MAXLET), '\0');
  DMLET.assign(2 * n(L.MAXLET), '\0');
  OUTACT.assign(n(L.MAXLET) * n(L.MNOA), 0.0f);

  LRNWIN.assign(n(L.NCODES) * n(L.MAXLET), false);
  SEQORD.assign(n(L.NCODES), 0);
}

}  // namespace veldra
