// Producer set-up of the DWARF writer: the display name per processor
// setting, the producer text and the compilation directory.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>

#include "frt/dbg_producer.h"
#include "frt/frt.h"
#include "frt/tests/harness.h"

namespace {

TEST(DbgProducer, DisplayNameRules) {
  struct Case {
    int cpu;
    bool fpu, dsp;
    int adv;
    const char* name;
  } cases[] = {
      {1, true, false, 0, "KX-BF"},   {1, true, false, 2, "KXM-FPU"},  // advance bit 1 wins over KX-BF
      {2, true, true, 1, "KX-DF"},    {1, false, true, 0, "KX-DSP"},  {2, false, true, 0, "KXD-DSP"},
      {2, false, false, 1, "KX-GL"},  {2, false, true, 1, "KXGL-DSP"}, {4, false, false, 1, "KX-G"},
      {1, false, false, 2, "KX-M"},   {1, false, true, 2, "KX-DSP"},  {0, true, true, 3, "KX-A"},
      {1, false, false, 1, "KX-B"},   {2, false, false, 0, "KX-D"},   {4, true, true, 0, "KX-E"},
      {5, false, false, 0, "KX-N"},   {3, true, true, 3, nullptr},    {6, false, false, 0, nullptr},
  };
  for (const Case& c : cases) {
    const char* got = dbg_displayName(c.cpu, c.fpu, c.dsp, c.adv);
    if (!c.name)
      EXPECT_EQ(got, nullptr) << c.cpu;
    else
      EXPECT_STREQ(got, c.name) << c.cpu << " fpu " << c.fpu << " dsp " << c.dsp << " adv " << c.adv;
  }
}

class DbgInit : public ::testing::Test {
 protected:
  void SetUp() override {
    fe_cominf = new FeCominf();
    fe_msg_hook = fe_test_hook;
    frt_exit_hook = fe_test_exit;
    fe_msgs().clear();
  }
  void TearDown() override {
    delete fe_cominf;
    fe_cominf = nullptr;
    fe_msg_hook = nullptr;
    frt_exit_hook = nullptr;
  }
};

TEST_F(DbgInit, ProducerTextAndDirectory) {
  fe_cominf->cpu_type = 1;
  fe_cominf->fpu_type = 4;
  fe_cominf->advance_mode = 2;
  dbg_producer.counter[0] = 7;
  dbg_producer.marks[48].value = 9;
  dbg_producer.block[3] = 5;
  dbg_initProducer();
  EXPECT_STREQ(dbg_producer.producer, "Mordask KXC:V09.04.03.000:KXM-FPU");
  EXPECT_EQ(dbg_producer.cominf, fe_cominf);
  EXPECT_EQ(dbg_producer.counter[0], 0u);
  EXPECT_EQ(dbg_producer.marks[48].value, 0u);
  EXPECT_EQ(dbg_producer.block[3], 0u);
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_STREQ(dbg_producer.comp_dir, cwd);

  // A processor without a display name: the bare identification.
  fe_cominf->cpu_type = 3;
  dbg_initProducer();
  EXPECT_STREQ(dbg_producer.producer, "Mordask KXC:V09.04.03.000:");
  EXPECT_TRUE(fe_msgs().empty());
}

TEST_F(DbgInit, UnreadableDirectoryIsFatal) {
  char tmpl[] = "/tmp/frt_dbgXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(tmpl), 0);
  ASSERT_EQ(rmdir(tmpl), 0);  // the working directory is gone
  int level = -1;
  try {
    dbg_initProducer();
  } catch (const FeExit& e) {
    level = e.level;
  }
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(level, 4);
  ASSERT_EQ(fe_msgs().size(), 1u);
  EXPECT_EQ(fe_msgs()[0].no, 3322);
}

}  // namespace
