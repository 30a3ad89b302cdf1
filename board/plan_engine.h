// PlanEngine: the figure board, which fills its slots with tiles from the two track engines.
#pragma once

#include "engine/core/simulation_engine.h"
#include "measured/measured_engine.h"

namespace tsy {

class PlanEngine {
 public:
  PlanEngine(SimulationEngine& sim, MeasuredEngine& measured) : sim_(sim), measured_(measured) {}

 private:
  [[maybe_unused]] SimulationEngine& sim_;
  [[maybe_unused]] MeasuredEngine& measured_;
};

}  // namespace tsy
