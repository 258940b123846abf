/*
 * Tests the percent arithmetic for a pass over n items, including scaling into part of the bar and
 * rounding halves to even. Also tests a fresh ProgramState: both options off, its `unnamed`
 * sequence, and where output goes.
 */
#include "app/base/progress.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/base/program_state.h"

namespace veskar::app {
namespace {

struct PassCase {
  std::uint32_t n;
  std::vector<std::uint32_t> items;
  std::vector<int> percents;
};

TEST(StepPercent, EveryPassShowsItsItemsPosition) {
  // An item's percent is its index over n - 1, times 100: item 2 of 5 gives 2 / 4, which is 50. A
  // single item counts as the last one, so it gives 100.
  const PassCase cases[] = {
      {3, {0, 1, 2}, {0, 50, 100}},
      {5, {0, 1, 2, 3, 4}, {0, 25, 50, 75, 100}},
      {1, {0}, {100}},
      {2, {0, 1}, {0, 100}},
      // 0.5, 1.5, 2.5 and 3.5 per cent: halves go to the even neighbour.
      {201, {1, 3, 5, 7, 200}, {0, 2, 2, 4, 100}},
      {9182, {4591, 9181}, {50, 100}},
  };
  for (const PassCase& c : cases) {
    for (std::size_t k = 0; k < c.items.size(); ++k) {
      EXPECT_EQ(StepPercent(c.items[k], c.n), c.percents[k])
          << "item " << c.items[k] << " of " << c.n;
    }
  }
}

TEST(StepPercent, ScaledPassesAndRounding) {
  // The step's percent of the third argument is added to the fourth. Item 1 of 3 is 50 per cent of
  // 50, so 25 plus 0; item 2 of 3 is 50 plus 50, so 100.
  EXPECT_EQ(ScaledStepPercent(0, 3, 50, 50), 50);
  EXPECT_EQ(ScaledStepPercent(1, 3, 50, 0), 25);
  EXPECT_EQ(ScaledStepPercent(2, 3, 50, 50), 100);
  EXPECT_EQ(ScaledStepPercent(0, 1, 50, 0), 50);
  EXPECT_EQ(RoundPercent(0.5), 0);
  EXPECT_EQ(RoundPercent(1.5), 2);
  EXPECT_EQ(RoundPercent(2.5), 2);
  // Only an exact half goes to the even neighbour; anything above a half rounds up.
  EXPECT_EQ(RoundPercent(2.5000001), 3);
  EXPECT_EQ(RoundPercent(99.5), 100);
}

TEST(ProgramState, StartsWithBothOptionsOffAndTheSequenceAtItsStart) {
  ProgramState state;
  EXPECT_FALSE(state.options.SaveAll);
  EXPECT_FALSE(state.options.Verbose);
  EXPECT_EQ(state.unnamed.Next(), 0u);
  // A fresh sequence must give these first three values, so any change to its generator shows up
  // here.
  EXPECT_EQ(state.unnamed.Next(), 1028u);
  EXPECT_EQ(state.unnamed.Next(), 28213u);
  // Each program state has its own sequence.
  EXPECT_EQ(ProgramState().unnamed.Next(), 0u);
}

TEST(ProgramState, OutputFolderIsTheInputsFolderUnlessGiven) {
  ProgramState state;
  EXPECT_EQ(state.OutputFolderFor("/images/phone.smg"), "/images");
  // A given OutputDir replaces the input's folder, whatever the input is.
  state.options.OutputDir = "/elsewhere";
  EXPECT_EQ(state.OutputFolderFor("/images/phone.smg"), "/elsewhere");
}

}  // namespace
}  // namespace veskar::app
