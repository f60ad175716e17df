/*
 * COMINF access of the back end.
 */
#include "BackMain/back_cominf.h"

void KX_IssueMessage(int, const char*) {}
