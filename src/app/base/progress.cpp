/*
 * Turns an item's place in a pass into a rounded percentage.
 */
#include "app/base/progress.h"

#include <cmath>

namespace veskar::app {

int RoundPercent(double value) {
  return static_cast<int>(std::nearbyint(value));
}

int StepPercent(std::uint32_t i, std::uint32_t n) {
  return ScaledStepPercent(i, n, 100.0, 0.0);
}

int ScaledStepPercent(std::uint32_t i, std::uint32_t n, double span, double base) {
  // An n of 0 or 1 gives base plus span; otherwise, for example, item 1 of 3 with span 100 and
  // base 0 gives 0.5 * 100, that is 50.
  if (n <= 1) return RoundPercent(span + base);
  const double fraction = static_cast<double>(i) / static_cast<double>(n - 1);
  return RoundPercent(fraction * span + base);
}

}  // namespace veskar::app
