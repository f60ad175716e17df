// Every public header of the library compiles on its own and together.
#include "cmn/cmnfile.h"
#include "cmn/cominf.h"
#include "cmn/fileio.h"
#include "cmn/ilread.h"
#include "cmn/message.h"
#include "cmn/patch.h"
#include "cmn/path.h"
#include "cmn/product.h"
#include "cmn/signals.h"
#include "cmn/title.h"
#include "cmn/tmpfile.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

TEST(CmnHeaders, ImageSizes) {
  EXPECT_EQ(COMINF_IMAGE_SIZE, 608);
  EXPECT_EQ(COMINF_CPP_IMAGE_SIZE, 64);
}
