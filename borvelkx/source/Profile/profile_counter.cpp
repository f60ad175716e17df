/*
 * Counter instrumentation of the counting mode: not available yet, so a
 * counting compilation stops instead of giving a program without counters.
 */
#include "BackMain/logical_error.h"
#include "Profile/profile.h"

void Profile_InsertCountersMil(FunctionRecord*, int32_t)
{
    LogicalErrorFinal(__FILE__, __LINE__, "カウンタコードの挿入は未対応");
}

void Profile_InsertCountersLil(FunctionRecord*, int32_t)
{
    LogicalErrorFinal(__FILE__, __LINE__, "カウンタコードの挿入は未対応");
}
