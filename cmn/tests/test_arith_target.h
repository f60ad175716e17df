// Test helper: the folder reads its target settings from the current common
// parameter record.  A fixture gives each test its own record and puts the
// previous one back afterwards; setTarget writes the settings into it.
#ifndef KX_CMN_TESTS_TEST_ARITH_TARGET_H
#define KX_CMN_TESTS_TEST_ARITH_TARGET_H

#include <gtest/gtest.h>

#include "cmn/arith.h"
#include "cmn/cominf.h"

inline void setTarget(const Cns_TargetSettings& t) {
  COMINF* c = Cominf_GetCurrent();
  if (!c) c = Cominf_New();
  c->cpu_type = t.cpu_type;
  c->fpu_type = int8_t(t.fpu_type);
  c->advance_mode = t.advance_mode;
  c->dsp_option = t.dsp_option;
  c->fix_round = t.fix_round;
}

class TargetRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = Cominf_GetCurrent();
    record_ = Cominf_New();  // cleared, and now the current record
  }
  void TearDown() override {
    Cominf_Free(record_);
    Cominf_SetCurrent(previous_);
  }

 private:
  COMINF* previous_ = nullptr;
  COMINF* record_ = nullptr;
};

#endif
