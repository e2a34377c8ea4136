// What the label format tool's tests share besides the fake paper tool.
#ifndef KELPRA_PAPERTOOL_TESTING_LABEL_TESTS_H_
#define KELPRA_PAPERTOOL_TESTING_LABEL_TESTS_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/testing/temp_root.h"
#include "papertool/add_format.h"

namespace zt::testing {

/// A clock that always tells the same time, so that the identifier of a new
/// format is known: "ZtL" + width and height + "1B2C" for this one.
inline const Clock kFixedClock = [] { return TimeOfDay{1700000010, 6956}; };

/// Expects the driver files below `root` to hold `files`, and no temporary
/// file to be left.
inline void ExpectDriverFiles(const TempRoot& root, const DriverFiles& files) {
  EXPECT_EQ(ReadDriverFiles(root), files);
  EXPECT_EQ(TempFilesLeft(root), std::vector<std::string>());
}

}  // namespace zt::testing

#endif  // KELPRA_PAPERTOOL_TESTING_LABEL_TESTS_H_
