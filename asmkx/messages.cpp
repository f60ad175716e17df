// The message table of the assembler and the reporter that attaches numbered
// messages to the statement being assembled.  Messages are printed when pass 2
// reaches their statement; fatal messages end the run at once.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "instr.h"
#include "messages.h"
#include "run.h"

namespace asmkx {

namespace {

// One row of the message table. Aggregate initialisation fills it, so number and text must stay in
// this order for the rows below to compile and mean the same.
struct AsmMessage {
  // The search key. It has the same width as MsgEntry::number, and the largest value in the table,
  // 9999, fits.
  uint16_t number;
  // Starts with a space and the severity letter in brackets. The letter is only text: Er_err
  // decides by number, so a new (F) row must be numbered 900 or above and an (E) or (W) row below
  // that. Some rows, such as 671 and 704, also carry a %s for a name.
  const char* text;
};

// Sorted by number; searched by binary search.
const AsmMessage kMessages[] = {
    {100, " (E) OPERATION TOO COMPLEX"},
    {101, " (E) SYNTAX ERROR IN SOURCE STATEMENT"},
    {102, " (E) SYNTAX ERROR IN DIRECTIVE"},
    {104, " (E) LOCATION COUNTER OVERFLOW"},
    {105, " (E) ILLEGAL INSTRUCTION IN STACK SECTION"},
    {106, " (E) TOO MANY ERRORS"},
    {108, " (E) ILLEGAL CONTINUATION LINE"},
    {150, " (E) INVALID DELAY SLOT INSTRUCTION"},
    {151, " (E) ILLEGAL EXTENDED INSTRUCTION POSITION"},
    {152, " (E) ILLEGAL BOUNDARY ALIGNMENT VALUE"},
    {153, " (E) ILLEGAL ADDRESS"},
    {160, " (E) REPEAT LOOP NESTING"},
    {161, " (E) ILLEGAL START ADDRESS FOR REPEAT LOOP"},
    {162, " (E) ILLEGAL DATA BEFORE REPEAT LOOP"},
    {163, " (E) ILLEGAL INSTRUCTION REPEAT LOOP"},
    {164, " (E) ILLEGAL INSTRUCTION REPEAT LOOP"},
    {200, " (E) UNDEFINED SYMBOL REFERENCE"},
    {201, " (E) ILLEGAL SYMBOL OR SECTION NAME"},
    {202, " (E) ILLEGAL SYMBOL OR SECTION NAME"},
    {203, " (E) ILLEGAL LOCAL LABEL"},
    {300, " (E) ILLEGAL MNEMONIC"},
    {301, " (E) TOO MANY OPERANDS OR ILLEGAL COMMENT"},
    {304, " (E) LACKING OPERANDS"},
    {307, " (E) ILLEGAL ADDRESSING MODE"},
    {308, " (E) SYNTAX ERROR IN OPERAND"},
    {309, " (E) FLOATING POINT REGISTER MISMATCH"},
    {350, " (E) SYNTAX ERROR IN SOURCE STATEMENT"},
    {351, " (E) ILLEGAL COMBINATION OF MNEMONICS"},
    {352, " (E) ILLEGAL CONDITION"},
    {353, " (E) ILLEGAL POSITION OF INSTRUCTION"},
    {354, " (E) ILLEGAL ADDRESSING MODE"},
    {355, " (E) ILLEGAL REGISTER NAME"},
    {356, " (E) ILLEGAL SYMBOL IN OPERAND"},
    {357, " (E) ILLEGAL COMBINATION OF MNEMONICS"},
    {371, " (E) ILLEGAL COMBINATION OF MNEMONICS"},
    {372, " (E) ILLEGAL ADDRESSING MODE"},
    {373, " (E) ILLEGAL REGISTER NAME"},
    {400, " (E) CHARACTER CONSTANT TOO LONG"},
    {402, " (E) ILLEGAL VALUE IN OPERAND"},
    {403, " (E) ILLEGAL OPERATION FOR RELATIVE VALUE"},
    {404, " (E) ILLEGAL IMMEDIATE DATA"},
    {407, " (E) MEMORY OVERFLOW"},
    {408, " (E) DIVISION BY ZERO"},
    {409, " (E) REGISTER IN EXPRESSION"},
    {411, " (E) INVALID STARTOF/SIZEOF OPERAND"},
    {412, " (E) ILLEGAL SYMBOL IN EXPRESSION"},
    {450, " (E) ILLEGAL DISPLACEMENT VALUE"},
    {452, " (E) ILLEGAL DATA AREA ADDRESS"},
    {453, " (E) LITERAL POOL OVERFLOW"},
    {460, " (E) ILLEGAL SYMBOL"},
    {461, " (E) SYNTAX ERROR IN OPERAND"},
    {462, " (E) ILLEGAL VALUE IN OPERAND"},
    {463, " (E) NO INSTRUCTION IN REPEAT LOOP"},
    {500, " (E) SYMBOL NOT FOUND"},
    {501, " (E) ILLEGAL ADDRESS VALUE IN OPERAND"},
    {502, " (E) ILLEGAL SYMBOL IN OPERAND"},
    {503, " (E) UNDEFINED EXPORT SYMBOL"},
    {504, " (E) INVALID RELATIVE SYMBOL IN OPERAND"},
    {505, " (E) ILLEGAL OPERAND"},
    {506, " (E) ILLEGAL OPERAND"},
    {508, " (E) ILLEGAL VALUE IN OPERAND"},
    {510, " (E) ILLEGAL BOUNDARY VALUE"},
    {512, " (E) ILLEGAL EXECUTION START ADDRESS"},
    {513, " (E) ILLEGAL REGISTER NAME"},
    {514, " (E) INVALID EXPORT SYMBOL"},
    {516, " (E) EXCLUSIVE DIRECTIVES"},
    {517, " (E) INVALID VALUE IN OPERAND"},
    {518, " (E) INVALID IMPORT SYMBOL"},
    {519, " (E) ILLEGAL SYMBOL IN OPERAND"},
    {520, " (E) ILLEGAL .CPU DIRECTIVE POSITION"},
    {521, " (E) ILLEGAL .NOPOOL DIRECTIVE POSITION"},
    {522, " (E) ILLEGAL .POOL DIRECTIVE POSITION"},
    {523, " (E) ILLEGAL OPERAND"},
    {525, " (E) ILLEGAL .LINE DIRECTIVE POSITION"},
    {526, " (E) STRING TOO LONG"},
    {527, " (E) CANNOT SUPPORT COMMON SECTION SINCE VERSION 5"},
    {528, " (E) SPECIFICATION OF THE ADDRESS OVERLAPS"},
    {529, " (E) THE ADDRESS BETWEEN SECTIONS OVERLAPS"},
    {530, " (E) ILLEGAL OPERAND"},
    {531, " (E) ILLEGAL .FILE DIRECTIVE POSITION"},
    {532, " (E) ILLEGAL OPERAND"},
    {533, " (E) ILLEGAL .STACK DIRECTIVE POSITION"},
    {600, " (E) INVALID CHARACTER"},
    {601, " (E) INVALID DELIMITER"},
    {602, " (E) INVALID CHARACTER STRING FORMAT"},
    {603, " (E) SYNTAX ERROR IN SOURCE STATEMENT"},
    {604, " (E) ILLEGAL SYMBOL IN OPERAND"},
    {610, " (E) MULTIPLE MACRO NAMES"},
    {611, " (E) MACRO NAME NOT FOUND"},
    {612, " (E) ILLEGAL MACRO NAME"},
    {613, " (E) ILLEGAL .MACRO DIRECTIVE POSITION"},
    {614, " (E) MULTIPLE MACRO PARAMETERS"},
    {615, " (E) ILLEGAL .END DIRECTIVE POSITION"},
    {616, " (E) MACRO DIRECTIVES MISMATCH"},
    {618, " (E) MACRO EXPANSION TOO LONG"},
    {619, " (E) ILLEGAL MACRO PARAMETER"},
    {620, " (E) UNDEFINED PREPROCESSOR VARIABLE"},
    {621, " (E) ILLEGAL .END DIRECTIVE POSITION"},
    {622, " (E) ')' NOT FOUND"},
    {623, " (E) SYNTAX ERROR IN STRING FUNCTION"},
    {624, " (E) MACRO PARAMETERS MISMATCH"},
    {631, " (E) END DIRECTIVE MISMATCH"},
    {640, " (E) SYNTAX ERROR IN OPERAND"},
    {641, " (E) INVALID RELATIONAL OPERATOR"},
    {642, " (E) ILLEGAL .END DIRECTIVE POSITION"},
    {643, " (E) DIRECTIVE MISMATCH"},
    {644, " (E) ILLEGAL .AENDW OR .AENDR DIRECTIVE POSITION"},
    {645, " (E) EXPANSION TOO LONG"},
    {650, " (E) INVALID INCLUDE FILE"},
    {651, " (E) CANNOT OPEN INCLUDE FILE"},
    {652, " (E) INCLUDE NEST TOO DEEP"},
    {653, " (E) SYNTAX ERROR IN OPERAND"},
    {660, " (E) .ENDM NOT FOUND"},
    {662, " (E) ILLEGAL .END DIRECTIVE POSITION"},
    {663, " (E) ILLEGAL .END DIRECTIVE POSITION"},
    {664, " (E) ILLEGAL .END DIRECTIVE POSITION"},
    {665, " (E) EXPANSION TOO LONG"},
    {667, " (E) SUCCESSFUL CONDITION .AERROR"},
    {668, " (E) ILLEGAL VALUE IN OPERAND"},
    {669, " (E) STRING TOO LONG"},
    {670, " (E) ILLEGAL SYMBOL IN OPERAND"},
    {671, " (E) MACRO \"%s\" NEST TOO DEEP (LIMIT 1000)"},
    {700, " (W) ILLEGAL VALUE IN OPERAND"},
    {701, " (W) MULTIPLE REGISTER IN DESTINATION"},
    {702, " (W) ILLEGAL OPERATION SIZE"},
    {703, " (W) MULTIPLE REGISTER IN DESTINATION"},
    {704, " (W) A PRIVILEGED INSTRUCTION \"%s\" IS USED"},
    {705, " (W) A LDTLB INSTRUCTION IS USED"},
    {706, " (W) A CACHE INSTRUCTION \"%s\" IS USED"},
    {707, " (W) A DSP INSTRUCTION \"%s\" IS USED"},
    {708, " (W) A FPU INSTRUCTION \"%s\" IS USED"},
    {800, " (W) SYMBOL NAME TOO LONG"},
    {801, " (W) MULTIPLE SYMBOLS"},
    {807, " (W) ILLEGAL OPERATION SIZE"},
    {808, " (W) ILLEGAL CONSTANT SIZE"},
    {810, " (W) TOO MANY OPERANDS"},
    {811, " (W) ILLEGAL SYMBOL DEFINITION"},
    {813, " (W) SECTION ATTRIBUTE MISMATCH"},
    {815, " (W) MULTIPLE MODULE NAMES"},
    {816, " (W) ILLEGAL DATA AREA ADDRESS"},
    {817, " (W) ILLEGAL BOUNDARY VALUE"},
    {818, " (W) COMMANDLINE OPTION MISMATCH FOR FLOATING DIRECTIVE"},
    {825, " (W) ILLEGAL INSTRUCTION IN DUMMY SECTION"},
    {826, " (W) ILLEGAL PRECISION"},
    {832, " (W) MULTIPLE 'P' DEFINITIONS"},
    {835, " (W) ILLEGAL VALUE IN OPERAND"},
    {836, " (W) ILLEGAL CONSTANT SIZE"},
    {837, " (W) SOURCE STATEMENT TOO LONG"},
    {838, " (W) ILLEGAL CHARACTER CODE"},
    {839, " (W) ILLEGAL FIGURE IN OPERAND"},
    {840, " (W) OPERAND OVERFLOW"},
    {841, " (W) OPERAND UNDERFLOW"},
    {842, " (W) OPERAND DENORMALIZED"},
    {843, " (W) INEFFECTIVE FLOATING POINT OPERATION"},
    {844, " (W) DIVISION BY FLOATING POINT ZERO"},
    {845, " (W) ILLEGAL IMMEDIATE VALUE"},
    {850, " (W) ILLEGAL SYMBOL DEFINITION"},
    {851, " (W) MACRO SERIAL NUMBER OVERFLOW"},
    {852, " (W) UNNECESSARY CHARACTER"},
    {854, " (W) .AWHILE ABORTED BY .ALIMIT"},
    {856, " (W) MULTIPLE SYMBOLS"},
    {861, " (W) DEBUG LINE NUMBER OVERFLOW"},
    {870, " (W) ILLEGAL DISPLACEMENT VALUE"},
    {871, " (W) PC RELATIVE IN DELAY SLOT"},
    {874, " (W) CANNOT CHECK DATA AREA BOUNDARY"},
    {875, " (W) CANNOT CHECK DISPLACEMENT SIZE"},
    {876, " (W) ASSEMBLER OUTPUTS BRA INSTRUCTION"},
    {880, " (W) .END NOT FOUND"},
    {881, " (W) ILLEGAL DIRECTIVE IN REPEAT LOOP"},
    {882, " (W) ILLEGAL ADDRESS"},
    {883, " (W) MULTIPLE FILE NAMES"},
    {884, " (W) \"KXDF\" IS INTERPRETED AS \"KXD\""},
    {885, " (W) CANNOT SUPPORT \"KXDF\""},
    {901, " (F) SOURCE FILE INPUT ERROR"},
    {902, " (F) MEMORY OVERFLOW"},
    {903, " (F) LISTING FILE OUTPUT ERROR"},
    {904, " (F) OBJECT FILE OUTPUT ERROR"},
    {905, " (F) MEMORY OVERFLOW"},
    {906, " (F) MEMORY OVERFLOW"},
    {907, " (F) MEMORY OVERFLOW"},
    {908, " (F) SECTION OVERFLOW"},
    {909, " (F) SYMBOL OVERFLOW"},
    {910, " (F) INTERNAL ERROR"},
    {911, " (F) IMPORT SYMBOL OVERFLOW"},
    {912, " (F) EXPORT SYMBOL OVERFLOW"},
    {913, " (F) INTERNAL ERROR"},
    {914, " (F) INTERNAL ERROR"},
    {915, " (F) INTERNAL ERROR"},
    {916, " (F) INTERNAL ERROR"},
    {917, " (F) INTERNAL ERROR"},
    {918, " (F) INTERNAL ERROR"},
    {920, " (F) INTERNAL ERROR"},
    {921, " (F) INTERNAL ERROR"},
    {922, " (F) INTERNAL ERROR"},
    {923, " (F) INTERNAL ERROR"},
    {925, " (F) INTERNAL ERROR"},
    {926, " (F) INTERNAL ERROR"},
    {928, " (F) INTERNAL ERROR"},
    {930, " (F) INTERNAL ERROR"},
    {932, " (F) INTERNAL ERROR"},
    {933, " (F) ILLEGAL ENVIRONMENT VARIABLE"},
    {934, " (F) LOG FILE OUTPUT ERROR"},
    {935, " (F) SUBCOMMAND FILE INPUT ERROR"},
    {936, " (F) SUPPLEMENT FILE OUTPUT ERROR"},
    {940, " (F) INTERNAL ERROR"},
    {949, " (F) INTERNAL ERROR"},
    {950, " (F) MEMORY OVERFLOW"},
    {951, " (F) LITERAL POOL OVERFLOW"},
    {952, " (F) LITERAL POOL OVERFLOW"},
    {953, " (F) MEMORY OVERFLOW"},
    {954, " (F) LOCAL BLOCK NUMBER OVERFLOW"},
    {955, " (F) INTERNAL ERROR"},
    {956, " (F) EXPAND FILE INPUT/OUTPUT ERROR"},
    {957, " (F) MEMORY OVERFLOW"},
    {958, " (F) MEMORY OVERFLOW"},
    {959, " (F) FILE INPUT ERROR"},
    {960, " (F) INTERNAL ERROR"},
    {961, " (F) INTERNAL ERROR"},
    {962, " (F) INTERNAL ERROR"},
    {963, " (F) INTERNAL ERROR"},
    {964, " (F) MEMORY OVERFLOW"},
    {965, " (F) INTERNAL ERROR"},
    {966, " (F) INTERNAL ERROR"},
    {967, " (F) MEMORY OVERFLOW"},
    {968, " (F) MEMORY OVERFLOW"},
    {969, " (F) INTERNAL ERROR"},
    {970, " (F) MEMORY OVERFLOW"},
    {971, " (F) DEPENDENCY FILE INPUT/OUTPUT ERROR"},
    {980, " (F) INTERNAL ERROR"},
    {990, " (F) INTERNAL ERROR"},
    {991, " (F) INTERNAL ERROR"},
    {992, " (F) INTERNAL ERROR"},
    {9999, " (F) INTERNAL ERROR"},
};

}  // namespace

// Returns a pointer to a string literal, so the result stays valid for the whole run and must not
// be freed or changed. It is never null. A %s in the text comes back unfilled, because nothing is
// substituted here.
const char* Er_text(int number) {
  const AsmMessage* b = std::begin(kMessages);
  const AsmMessage* e = std::end(kMessages);
  // Finds the first row whose number is not below the one asked for, which need not be an exact
  // match: 103 is not in the table, so the search stops at the row for 104. A row added out of
  // order could make this miss numbers that are present.
  const AsmMessage* p = std::lower_bound(b, e, number, [](const AsmMessage& m, int n) { return m.number < n; });
  // The end test has to come first, since a number above 9999 gives p == e and there is no row to
  // read there. The equality test then rejects a near match such as 104 for 103.
  if (p != e && p->number == number) return p->text;
  // Also reached for 900, which Er_err treats as fatal although the table has no row for it.
  return " (F) INTERNAL ERROR";
}

// Unwinds to whichever handler catches AsmFatal, running destructors on the way. No statement
// after a call is reached. The empty name marks a message that is about no particular file.
[[noreturn]] void Er_fatal(int number) { throw AsmFatal{number, std::string()}; }

// Copies the name into the exception, because the view may point into a string that is destroyed
// while the stack unwinds.
[[noreturn]] void Er_fatal(int number, std::string_view name) { throw AsmFatal{number, std::string(name)}; }

// Appends the name and does not look for a %s, so it suits texts without a placeholder. For 651
// and the name a.inc the result is (E) CANNOT OPEN INCLUDE FILE "a.inc", with the leading space
// kept. The text must not be null.
std::string Er_named(const char* text, std::string_view name) {
  std::string s = text;
  // An empty name means there is no object to show, so the text is returned unchanged and no empty
  // pair of quotes appears.
  if (!name.empty()) {
    s += " \"";
    s += name;
    s += '"';
  }
  return s;
}

// Adds no line break, so the caller's text must bring its own. Text gathers in A->out, while the
// log file gets each piece straight away.
void Ms_print(std::string_view text) {
  // Comes before the log write, so a text whose log write fails is still kept for the run's
  // output.
  A->out.append(text);
  // A null log means no log file is being written. A short write counts as a failure just as a
  // complete one does, and an empty text passes because 0 bytes are asked for and 0 written.
  if (A->log && std::fwrite(text.data(), 1, text.size(), A->log) != text.size()) {
    // closed first, so that the fatal line is not written to it again
    std::fclose(A->log);
    // The stream is gone after fclose. Clearing the pointer before the throw makes later calls
    // skip the log, so the failure is raised once and the stream is not closed twice.
    A->log = nullptr;
    // Leaves before the streaming step below, so the pending text stays in A->out for a later
    // call.
    Er_fatal(934);
  }
  // Without streamOut the output only accumulates. With it, text is passed on in blocks once more
  // than 65536 bytes are waiting; exactly 65536 still wait. A remainder can therefore be left in
  // A->out after the last call, and anything written directly to stdout would overtake it.
  if (A->streamOut && A->out.size() > (1u << 16)) {
    std::fwrite(A->out.data(), 1, A->out.size(), stdout);
    // Empties the buffer so that the same text is not sent again with the next block.
    A->out.clear();
  }
}

// Returns normally for numbers below 900, so the caller must carry on sensibly after an error. The
// two codes are stored with the entry as given.
void Er_err(int number, uint16_t code1, uint16_t code2) {
  // Tested before the list is touched, so a full list cannot hold back a fatal message.
  if (number >= 900) Er_fatal(number);
  // With no current statement list the entry goes to the scratch list, so callers need not check
  // whether a statement is open.
  std::vector<MsgEntry>* v = A->curMsgs ? A->curMsgs : &A->scratchMsgs;
  // A list holds at most 30 entries; the 31st and later ones are dropped without notice, so the
  // earliest are kept. The narrowing to 16 bits loses nothing, as numbers here are below 900.
  if (v->size() < 30) v->push_back(MsgEntry{uint16_t(number), code1, code2, std::string()});
}

// A string literal as second argument selects this overload, since a pointer does not convert to
// uint16_t.
void Er_err(int number, std::string_view name) {
  // Passes the name on, so the exception can say which file it concerns.
  if (number >= 900) Er_fatal(number, name);
  std::vector<MsgEntry>* v = A->curMsgs ? A->curMsgs : &A->scratchMsgs;
  // Shares the limit of 30 with the other overload, as both fill the same list. The codes are
  // zero, and the name is copied so the entry can outlive the caller's buffer until the message is
  // printed.
  if (v->size() < 30) v->push_back(MsgEntry{uint16_t(number), 0, 0, std::string(name)});
}

}  // namespace asmkx
