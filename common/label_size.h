// SPDX-License-Identifier: Apache-2.0
// Sizes of a label in printer dots and its printable area in points.
//
// The driver converts millimetres with 25.43859649 mm to the inch, at 300
// dots and 72 points to the inch. A 54 mm wide label has its own margins.
#ifndef KELPRA_COMMON_LABEL_SIZE_H_
#define KELPRA_COMMON_LABEL_SIZE_H_

#include <cstdint>

namespace zt {

inline constexpr double kMmPerInch = 25.43859649;
inline constexpr double kDotsPerInch = 300.0;
inline constexpr double kPointsPerInch = 72.0;
/// The label width with margins of its own.
inline constexpr std::int64_t kWideMarginWidth = 54;
inline constexpr std::int64_t kWideMarginWidthInDots = 590;
/// Unprintable widths (mm) at the sides and at the ends of a label.
inline constexpr std::int64_t kSideMarginsMm = 3;
inline constexpr std::int64_t kEndMarginsMm = 6;
/// Printable area edges, in points.
inline constexpr double kLeftEdge = 4.32;
inline constexpr double kWideMarginLeftEdge = 5.76;
inline constexpr double kBottomEdge = 8.4;
inline constexpr double kTopMargin = 8.4;

/// Largest width or height, in mm, that a label can have: the largest
/// signed 32-bit number, as the command line reads its numbers.
inline constexpr std::int64_t kMaxLabelSize = INT32_MAX;

/// The printable area of a label, in points from its lower left corner.
struct ImagingArea {
  double left;
  double bottom;
  double right;
  double top;
};

/// The width in dots, truncated toward zero. `width_mm` lies within the
/// signed 32-bit range.
std::int64_t WidthInDots(std::int64_t width_mm);
/// The height in dots, truncated toward zero. `height_mm` lies within the
/// signed 32-bit range.
std::int64_t HeightInDots(std::int64_t height_mm);
ImagingArea ImagingAreaOf(std::int64_t width_mm, std::int64_t height_mm);

/// Whether a label can be recorded: a width from 1 to 255 mm (it fills the
/// identifier's two-digit field) and a height from 1 mm whose number of dots
/// fits a signed 32-bit integer.
bool IsRecordableLabelSize(std::int64_t width_mm, std::int64_t height_mm);

}  // namespace zt

#endif  // KELPRA_COMMON_LABEL_SIZE_H_
