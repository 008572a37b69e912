// TRAIN: the training epoch with its stops.
#include "core/training.h"
#include "io/routines.h"

namespace veldra {

void TRAIN(RunState& s, int32_t& iseq, int32_t irand) { stop_on(s, train_epoch(s, iseq, irand)); }

}  // namespace veldra
