// CIL generation: the IL stream of a unit read back record by record and
// turned into the CIL trees of the unit file's function-bodies section, one
// tree per function definition, node by node through the node writers.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

struct CilConst;
struct CilHead;
struct CilSymbol;
struct FeIlaNode;
struct FunctionEntry;

// The files and tables the generation reads.
struct CilGenInput {
  FILE* ila = nullptr;        // IL stream, read from its start
  FILE* swi = nullptr;        // switch tables
  FILE* blk = nullptr;        // block marks (written without optimization)
  FILE* init = nullptr;       // initial values, read from its start
  long init_start = 0;        // where this unit's initial values begin
  uint32_t labels = 0;        // internal labels of the unit
  bool optimize = true;
  // {switch-table number, offset in the switch file}
  std::vector<std::pair<int32_t, uint32_t>> switch_offsets;
};

// Exit bits of a statement.
enum : uint32_t { FLOW_RETURNS = 1, FLOW_BREAK = 2, FLOW_CONTINUE = 4 };
struct FlowRecord {
  uint32_t bits = 0;
  FlowRecord* next = nullptr;
};

struct CaseEntry {
  int64_t value = 0;
  uint32_t label = 0;
};
struct SwitchTable {
  uint32_t count = 0;
  uint32_t default_label = 0;  // 0: no default
  int64_t max = 0, min = 0;
  CaseEntry* cases = nullptr;
};

struct CilGenState {
  CilGenInput in;
  int32_t current_fn = -1;
  const char* current_name = nullptr;
  FunctionEntry* fn = nullptr;
  uint32_t* label_map = nullptr;
  uint32_t block_marks = 0;
  // per function
  uint32_t label_counter = 1;
  bool switch_break = false, break_seen = false, continue_seen = false, setjmp_called = false;
  bool return_seen = false, jump_seen = false, open_list = false, conv_dropped = false;
  // the value at the top of the tree being written is used (a returned
  // value, a truth value): an array there stands for its address
  bool root_value_used = false;
  FlowRecord* flow = nullptr;
  uint16_t end_file = 0;
  uint32_t end_line = 0;
  std::vector<FeIlaNode*> enclosing;  // statement records around the one generated
};
extern CilGenState cil_gen;

// The whole section: initial values, then the functions.  The block marks
// counted are left in cil_gen.block_marks.
void cil_putBodies(const CilGenInput& in);
void cil_genUnit();
void cil_genFunction(FeIlaNode* record);
void cil_genStatement(FeIlaNode* record);
FeIlaNode* cil_bindSymbols(FeIlaNode* tree);
SwitchTable* makeSwitchCaseTable(FeIlaNode* record);
void cil_freeSwitchTable(SwitchTable* t);
uint32_t cil_labelNumber(FunctionEntry* fn, int64_t label_symbol);
int cil_inSwitchArm();
void cil_putBlockMark(int end, uint32_t statement);

// Expressions (cil_genexpr.cpp).
void cil_genExpr(FeIlaNode* node);
void cil_condition(FeIlaNode* node);
void cil_truthValue(FeIlaNode* node, uint32_t relation);
CilConst* cil_zeroConstant(const FeIlaNode* node);
CilConst* cil_makeConstant(int cls, uint16_t type, const uint32_t value[2], uint32_t size);
CilHead cil_typeHead(const FeIlaNode* node, uint8_t code);
CilHead cil_symbolHead(const CilSymbol* s, uint8_t code);
// The node to generate in place of a conversion: the conversion or its operand.
FeIlaNode* cil_dropConversion(FeIlaNode* conv, bool at_root);
void cil_genCall(FeIlaNode* call);
// A call of a built-in (cil_builtin.cpp): false when the processor variant
// lacks it or its arguments are refused (the message is given; the call is
// then an ordinary one); otherwise its immediate operands in `list` (the
// arguments last first) are replaced by their folded constants.
bool cil_builtinCall(FeIlaNode* call, const std::string& name, std::vector<FeIlaNode*>* list);
// The constant pools start empty for every unit.
void cil_resetConstantPools();

// Static initial values (cil_geninit.cpp).
void cil_genInitializers();
void cil_noteAddressRef(int32_t symbol_no);
void cil_registerAddressRefs();
