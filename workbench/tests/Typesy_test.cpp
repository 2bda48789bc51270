#include "Typesy.h"

#include <gtest/gtest.h>

namespace {

TEST(ColourIndex, SevenColoursAndWhiteForTheRest) {
  const struct {
    int index;
    TVec3 colour;
  } cases[] = {
      {0, {1, 1, 1}}, {1, {1, 0, 0}}, {2, {0, 1, 0}},   {3, {0, 0, 1}},   {4, {0, 1, 1}},
      {5, {1, 0, 1}}, {6, {1, 1, 0}}, {7, {1, 1, 1}},   {255, {1, 1, 1}},
  };
  for (const auto& c : cases) {
    TVec3 colour{-1, -1, -1};
    ColorOfIndex(static_cast<uint8_t>(c.index), colour);
    EXPECT_EQ(colour, c.colour) << c.index;
  }
  // A list without a chosen item passes -1: its low 8 bits (255) give white.
  TVec3 colour;
  ColorOfIndex(static_cast<uint8_t>(-1), colour);
  EXPECT_EQ(colour, (TVec3{1, 1, 1}));
}

}  // namespace
