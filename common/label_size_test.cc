// SPDX-License-Identifier: Apache-2.0
#include "common/label_size.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace zt {
namespace {

std::string TwoDecimals(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

TEST(LabelSizeTest, DotsAndImagingAreaOfTheWorkedExamples) {
  struct Case {
    std::int64_t width, height;
    std::int64_t width_dots, height_dots;
    const char* left;
    const char* right;
    const char* top;
  } cases[] = {
      {29, 70, 306, 754, "4.32", "77.76", "189.72"},
      {54, 29, 590, 271, "5.76", "147.08", "73.68"},
      {54, 1000, 590, 11722, "5.76", "147.08", "2821.94"},
      {62, 100, 695, 1108, "4.32", "171.16", "274.63"},
      {12, 30, 106, 283, "4.32", "29.64", "76.51"},
      {3, 6, 0, 0, "4.32", "4.17", "8.58"},
      {2, 5, -11, -11, "4.32", "1.34", "5.75"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    EXPECT_EQ(WidthInDots(c.width), c.width_dots);
    EXPECT_EQ(HeightInDots(c.height), c.height_dots);
    ImagingArea area = ImagingAreaOf(c.width, c.height);
    EXPECT_EQ(TwoDecimals(area.left), c.left);
    EXPECT_EQ(TwoDecimals(area.bottom), "8.40");
    EXPECT_EQ(TwoDecimals(area.right), c.right);
    EXPECT_EQ(TwoDecimals(area.top), c.top);
  }
  EXPECT_DOUBLE_EQ(ImagingAreaOf(54, 29).right, 147.0786206970336);
}

TEST(LabelSizeTest, RecordableSizes) {
  EXPECT_TRUE(IsRecordableLabelSize(1, 1));
  EXPECT_TRUE(IsRecordableLabelSize(255, 182096572));
  EXPECT_FALSE(IsRecordableLabelSize(0, 70));
  EXPECT_FALSE(IsRecordableLabelSize(256, 70));
  EXPECT_FALSE(IsRecordableLabelSize(29, 0));
  EXPECT_FALSE(IsRecordableLabelSize(29, 182096573));
  EXPECT_FALSE(IsRecordableLabelSize(29, INT64_MAX));
}

}  // namespace
}  // namespace zt
