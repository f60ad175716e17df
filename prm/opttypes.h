// Row types of the option table of kxcprm.  The table itself (opttable.cpp)
// is data: three levels of rows (option words, their sub-options, the values
// of sub-options), each naming an action that stores what was matched into a
// field of the COMINF record the option targets are bound to.  The generic
// parser (parse.cpp) walks these rows; nothing in it knows a particular option
// except through the handlers the rows name.
#pragma once
#include <cstddef>
#include <cstdint>

// Where an action stores: a field of the bound COMINF record, a field of its
// C++ options sub-record, or nothing (handlers).
enum TargetRecord : uint8_t { TGT_NONE = 0, TGT_CMN = 1, TGT_CPP = 2 };

struct Target {
  TargetRecord record;
  uint16_t offset;  // byte offset in the host record
};

using OptHandler = void (*)();
using OptHook = void (*)();
using ValueChecker = bool (*)(const char *text, int mode, int32_t min, int32_t max, int32_t extra);
using CharChecker = bool (*)(int c);

// The action record (OptionEntry).
enum ActionKind : uint8_t { ACT_NONE = 0, ACT_NUMBER = 1, ACT_CONST = 2, ACT_BITS = 3, ACT_CALL = 4 };

struct OptionEntry {
  ActionKind kind;
  uint16_t constant;  // 0xFFFF when the kind takes none
  uint8_t width;      // 1, 2 or 4 bytes
  Target target;
  OptHandler handler;
};

// Value kinds of sub-options and values.
enum ValueKind : uint8_t {
  VK_ANY = 0, VK_KEYWORD = 1, VK_TEXT = 2, VK_FILE = 3, VK_DIRECTORY = 4, VK_NUMBER = 5, VK_REST = 6
};

struct OptionValue {  // third level
  ValueKind kind;
  ValueChecker check;
  uint8_t mode;  // number check mode: 0 any, 1 only min, 2 range, 3 range or extra
  int32_t min, max, extra;
  OptionEntry action;
};

struct SubOption {  // second level
  ValueKind kind;
  uint8_t rowkind;  // 1 no value, 2 requires '=' and a value, 3 optional, 5 action then '=' value
  const char *name;
  uint8_t m, n;
  ValueChecker check;  // non-keyword rows: checker of the sub-option's own text
  uint8_t mode;
  int32_t min, max, extra;
  int8_t group;  // given flag shared by rows of one table (-1: own flag)
  const OptionValue *values;
  uint8_t nvalues;
  OptionEntry action;
  OptHook hook;
};

struct OptionWord {  // first level
  const char *name;
  uint8_t m, n;
  uint8_t kind;  // 1 flag, 2 '=' and sub-options, 3 optional '=', 4 '=' and the rest of the argument
  bool list;
  bool repeat;
  int16_t group;  // shared given flag (index into the given-flag table)
  const SubOption *subs;
  uint8_t nsubs;
  OptionEntry action;
  OptHook hook;
};

extern const OptionWord Opt_Table[];
extern const int Opt_TableSize;
// Number of distinct given-flag groups used by Opt_Table.
extern const int Opt_GroupCount;
