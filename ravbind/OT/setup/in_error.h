// The one error path of the $iop reader and of the set-up steps that make
// the reader's records (in_error.cpp).
#pragma once
#include "CM/cm_string.h"

struct INReaderState;

// Whether an internal code of the unit reader is a check of what the unit's
// information says (reported as the damaged-object message).
bool in_isDamageCode(const char* code);
// The code and reason of the last such check that refused a unit: what the
// message does not say, for the tests of the reader.
CMString& in_damageReason();
// The readers' internal error: its code, the source line, the reason and the
// name of the unit being read.  The record tells which unit the information
// pass is reading; the readers outside the pass (while objects load, and the
// linker core's single-block readers) read no unit of it.
void in_internal(const INReaderState& reader, const char* code, unsigned long line, const char* reason,
                 const char* name);
void in_internal(const INReaderState& reader, const char* code, unsigned long line, const CMString& reason,
                 const char* name);
void in_internal(const char* code, unsigned long line, const char* reason, const char* name);
