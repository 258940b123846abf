#pragma once

#include <cstdint>

namespace veskar::app {

// Every progress value is computed in IEEE double and rounded to nearest,
// ties to even; this is the one place that rounds.
int RoundPercent(double value);

// Item i of a pass over n items: i / (n - 1) * 100; 100 when n is 1.
int StepPercent(std::uint32_t i, std::uint32_t n);

// Item i of a pass whose bar covers `span` per cent from `base`:
// i / (n - 1) * span + base; base + span when the divisor is 0.
int ScaledStepPercent(std::uint32_t i, std::uint32_t n, double span, double base);

}  // namespace veskar::app
