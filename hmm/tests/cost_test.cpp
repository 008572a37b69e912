// The cost of a probability and the none-context value shared by every table.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cost.h"

TEST(CostOf, BoundsAndNaN) {
  EXPECT_EQ(CostOf(1.0), 0.0);
  EXPECT_EQ(CostOf(0.5), -std::log(0.5));
  EXPECT_EQ(CostOf(0.0), kCostImpossible);
  EXPECT_EQ(CostOf(-0.25), kCostImpossible);
  EXPECT_EQ(CostOf(kCostTiny), kCostImpossible);  // at the bound: impossible
  EXPECT_LT(CostOf(std::nextafter(kCostTiny, 1.0)), kCostImpossible);
  // A NaN column sum must end a pass as impossible, not spread through it.
  EXPECT_EQ(CostOf(std::numeric_limits<double>::quiet_NaN()), kCostImpossible);
  EXPECT_EQ(CostOf(std::numeric_limits<double>::infinity()), -std::numeric_limits<double>::infinity());
}

TEST(InvPowK, RepeatedProductOfTheReciprocal) {
  EXPECT_EQ(InvPowK(4, 0), 1.0);
  EXPECT_EQ(InvPowK(4, 2), 0.0625);
  const double third = 1.0 / 3;
  EXPECT_EQ(InvPowK(3, 3), 1.0 * third * third * third);  // the same bits as the product, not pow()
}
