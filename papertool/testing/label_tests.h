// SPDX-License-Identifier: Apache-2.0
// What the label format tool's tests share besides the fake paper tool.
#ifndef KELPRA_PAPERTOOL_TESTING_LABEL_TESTS_H_
#define KELPRA_PAPERTOOL_TESTING_LABEL_TESTS_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "papertool/add_format.h"
#include "testing/temp_root.h"

namespace zt::testing {

/// A clock that always tells the same time, so that the identifier of a new
/// format is known: "ZtL" + width and height + "1B2C" for this one.
inline const Clock kFixedClock = [] { return TimeOfDay{1700000010, 6956}; };

/// The identifier of the format "Box" in kRecorded.
inline constexpr char kBoxId[] = "ZtL031D046A1B2C";

/// A model's driver files that record the formats "Box" and "Shelf", the
/// rc file selecting Box in two sections.
inline const DriverFiles kRecorded = {
    "[SelectionItem]\nCopies={1~999}\n[CustomTape]\nZtL031D046A1B2C/Box\n"
    "ZtL0520064B0001/Shelf\n",
    "62x29:\t695\t271\nZtL031D046A1B2C/Box:\t306\t754\n"
    "ZtL0520064B0001/Shelf:\t306\t1108\n",
    "[X]\nCopies=1\nMediaSize=ZtL031D046A1B2C\n[Y]\nMediaSize="
    "ZtL031D046A1B2C\nCutAtEnd=ON\n",
    "ZtL031D046A1B2C:\t4.32\t8.40\t77.76\t189.72\n"
    "ZtL0520064B0001:\t4.32\t8.40\t77.76\t274.63\n",
};

/// kRecorded once Box is deleted.
inline const DriverFiles kDeleted = {
    "[SelectionItem]\nCopies={1~999}\n[CustomTape]\nZtL0520064B0001/Shelf\n",
    "62x29:\t695\t271\nZtL0520064B0001/Shelf:\t306\t1108\n",
    "[X]\nCopies=1\nMediaSize=29x90\n[Y]\nMediaSize=29x90\nCutAtEnd=ON\n",
    "ZtL0520064B0001:\t4.32\t8.40\t77.76\t274.63\n",
};

/// Expects the driver files below `root` to hold `files`, and no temporary
/// file to be left.
inline void ExpectDriverFiles(const TempRoot& root, const DriverFiles& files) {
  EXPECT_EQ(ReadDriverFiles(root), files);
  EXPECT_EQ(TempFilesLeft(root), std::vector<std::string>());
}

}  // namespace zt::testing

#endif  // KELPRA_PAPERTOOL_TESTING_LABEL_TESTS_H_
