// libFuzzer target: track detection and the three project openers on arbitrary bytes. Every
// refusal is a Failure with the user's message; anything else escaping is a fault.
#include <cstddef>
#include <cstdint>

#include "engine/base/failure.h"
#include "engine/core/project_archive.h"
#include "engine/core/project_board.h"
#include "engine/core/project_measured.h"
#include "engine/core/project_simulation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static tsy::SimulationEngine engine;
  const std::span<const std::uint8_t> bytes(data, size);
  try {
    switch (tsy::detectProjectTrack(bytes)) {
      case tsy::ProjectTrack::Measurement: tsy::readMeasuredProject(bytes); break;
      case tsy::ProjectTrack::Plan: tsy::readBoardProject(bytes); break;
      case tsy::ProjectTrack::Simulation: tsy::openSimulationProject(engine, bytes); break;
    }
  } catch (const tsy::Failure&) {
  }
  return 0;
}
