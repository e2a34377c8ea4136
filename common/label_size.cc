// SPDX-License-Identifier: Apache-2.0
#include "common/label_size.h"

#include "common/label_format.h"

namespace zt {
namespace {

// The conversion of the driver: the whole number of mm, divided by the mm to
// the inch, times the dots to the inch, truncated toward zero.
std::int64_t MmToDots(std::int64_t mm) {
  return static_cast<std::int64_t>(static_cast<double>(mm) / kMmPerInch *
                                   kDotsPerInch);
}

double MmToPoints(std::int64_t mm) {
  return static_cast<double>(mm) / kMmPerInch * kPointsPerInch;
}

}  // namespace

std::int64_t WidthInDots(std::int64_t width_mm) {
  if (width_mm == kWideMarginWidth) return kWideMarginWidthInDots;
  return MmToDots(width_mm - kSideMarginsMm);
}

std::int64_t HeightInDots(std::int64_t height_mm) {
  return MmToDots(height_mm - kEndMarginsMm);
}

ImagingArea ImagingAreaOf(std::int64_t width_mm, std::int64_t height_mm) {
  double left = width_mm == kWideMarginWidth ? kWideMarginLeftEdge : kLeftEdge;
  return ImagingArea{left, kBottomEdge, MmToPoints(width_mm) - left,
                     MmToPoints(height_mm) - kTopMargin};
}

bool IsRecordableLabelSize(std::int64_t width_mm, std::int64_t height_mm) {
  return width_mm >= 1 && width_mm <= kMaxLabelWidth && height_mm >= 1 &&
         height_mm <= kMaxLabelSize && HeightInDots(height_mm) <= INT32_MAX;
}

}  // namespace zt
