// asmkx: DSP parallel-operation statements of the DSP models.
#pragma once

#include <string_view>

#include "run.h"

namespace asmkx {

// True when the operation name (upper case, without suffix) begins a DSP
// statement for the current processor: DCT, DCF or a DSP mnemonic of its
// DSP variant.
bool Dsp_isStatement(std::string_view upperName);

// Pass 1 of a DSP statement; `text` is the operation field and everything
// after it.  Returns 0 when the statement stands (st.code4 and st.length
// hold its code), nonzero when an error dropped it.
int Dsp_assemble(Stmt& st, std::string_view text);

// Pass 2: evaluates a shift immediate again and emits the code.
void Dsp_pass2(Stmt& st);

}  // namespace asmkx
