// Entry table, instance creation and destruction, parameters, flush.
#include <gtest/gtest.h>

#include "support/test_support.h"

using zutest::CountingTable;

TEST(EntryTable, NullAndSlots) {
    EXPECT_EQ(zuGetResampleAPI(nullptr), RESAMPLE_ERR_INVALID_ARG);
    ResampleApi api{};
    ASSERT_EQ(zuGetResampleAPI(&api), RESAMPLE_OK);
    EXPECT_EQ(api.Init, &zuResampleInit);
    EXPECT_EQ(api.SetInputData, &zuResampleSetInputData);
    EXPECT_EQ(api.GetOutputData, &zuResampleGetOutputData);
    EXPECT_EQ(api.SetParam, &zuResampleSetParam);
    EXPECT_EQ(api.GetParam, &zuResampleGetParam);
    EXPECT_EQ(api.Uninit, &zuResampleUninit);
}
