/*
 * The parts of the register allocation of a function compiled without
 * optimization (local_alloc_noopt.cpp runs them in order): the frame and the
 * variables' homes (local_alloc_noopt_frame.cpp), the operand forms the code
 * selectors take (local_alloc_noopt_operands.cpp), the temporaries handed over
 * in memory (local_alloc_noopt_temps.cpp), the placement of call arguments
 * (local_alloc_noopt_args.cpp) and the two-address form before
 * allocation (ra_rewrite_two_address.cpp).  Their state lives for one
 * function.
 */
#ifndef BORVELKX_KXLOPT_ALLOC_LOCAL_ALLOC_NOOPT_PARTS_H
#define BORVELKX_KXLOPT_ALLOC_LOCAL_ALLOC_NOOPT_PARTS_H

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"

#define NOOPT_SOURCE "KXLOPT/ALLOC/KX_local_alloc"

namespace noopt {

struct R0Operand;

[[noreturn]] inline void fail(int line, const char* text) { LogicalError(NOOPT_SOURCE, line, 1, text, nullptr); }

enum { NOOPT_SCRATCH_GR = 7, NOOPT_USUAL_RESERVED_GR = 3 };
/* The conditions of INT_COMP that take an immediate. */
enum { CMP_EQUAL = 2, CMP_GREATER_EQUAL = 3, CMP_GREATER = 4, CMP_BIT_TEST = 8 };

/* LIL generation hands the numbers of its block temporaries out again from
 * statement to statement, so one number may stand for many values; it
 * crosses when one of its values does: a use in a block before any
 * definition there, or a use after a call that follows the last reference. */
struct GlobalTemp {
    int32_t number;
    BBlock* block;  /* the block of the last reference */
    bool crosses;
    int32_t slot;   /* the frame offset of its slot; -1 none */
    int32_t attr;   /* the type of its first reference */
    int32_t last;   /* the position of the last reference's statement */
};
/* A large function holds thousands of them: the table grows with the
 * function and is found by number through the index, never by a search. */
extern std::vector<GlobalTemp> temps;
extern std::unordered_map<int32_t, int32_t> temp_index; /* number -> place in temps */

/* Address-taken parameters: LIL generation stores them after the entry. */
struct Incoming {
    const DictSymbol* symbol;
    ILNode* reg; /* the argument register, as the entry names it */
};
extern std::vector<Incoming> incoming;
/* Parameters that arrive in a register (those the entry names). */
extern std::vector<const DictSymbol*> entry_params;

/* LIL generation loads a constant once into a temporary that serves the whole
 * function.  Without global allocation such a temporary would go through a
 * frame slot from block to block and across calls; the constant is loaded
 * again, into a temporary of its own, before each statement that uses it
 * instead. */
struct ConstantTemp {
    int32_t number;
    int32_t defs;
    ILNode* load;  /* the LOAD_CONSTANT of the one definition */
    ILNode* value; /* a copy of its operand, which outlives the definition */
    TypePair type;
};
extern std::vector<ConstantTemp> constant_temps;
extern std::unordered_map<int32_t, int32_t> constant_index; /* number -> place in constant_temps */
extern int32_t constant_slot;

extern int32_t position;
extern BBlock* position_block;
extern std::vector<int32_t> call_positions;

extern std::unordered_map<int32_t, bool> frame_temps;
extern std::unordered_map<int32_t, bool> written_temps;

template <class F> void for_each_statement(F visit)
{
    for (BBlock* b : IL_SequenceBlocks(current_function)) {
        if (!b->Stmt)
            continue;
        for (ILNode* head = IL_ListFirst(b->Stmt); head;) {
            ILNode* next = IL_NextElement(head);
            visit(b, IL_Op(head, 1));
            head = next;
        }
    }
}

/* local_alloc_noopt.cpp */
DictSymbol* lil_id_symbol(const ILNode* leaf);
ILNode* reg_leaf(int32_t code);
ILNode* reg_leaf_of(const ILNode* leaf);
ILNode* immediate(int32_t value);
ILNode* assign(ILNode* target, ILNode* source);

/* local_alloc_noopt_frame.cpp */
ILNode* add_node(int32_t attr, ILNode* x, ILNode* y);
ILNode* stack_adjust(int32_t amount, bool prologue);
void return_in_registers(BBlock* b, ILNode* ret);
void build_frame(int32_t frame);
bool is_register_double(int32_t attr);
int32_t access_size(int32_t attr);
int32_t word_attr(int32_t attr);
int32_t home_offset(int32_t location, int32_t size);
int32_t new_frame_slot(int32_t attr);
ILNode* frame_load(int32_t location, int32_t attr);
bool is_unsigned_narrow(int32_t attr);
ILNode* extension_to(int32_t attr);
void load_before(BBlock* b, ILNode* s, ILNode* t, ILNode* load, int32_t attr);
ILNode* frame_store(int32_t location, int32_t attr);
ILNode* from_sp(ILNode* access);
const DictSymbol* frame_variable(const ILNode* leaf);
ILNode* copy_of(ILNode* value, int32_t attr);
ILNode* shifted(ILNode* value, int32_t kind);
ILNode* new_temp_like(int32_t attr);
ILNode* load_constant_before(BBlock* b, ILNode* s, ILNode* value, TypePair type, int32_t attr,
                             const ILNode* bound_like);
bool is_call_target(const ILNode* leaf);
bool passed_on_stack(const DictSymbol* v);
const DictSymbol* narrowed_parameter(const DictSymbol* v);
int32_t home_location(const DictSymbol* v);
ILNode* mark_home(ILNode* access, const DictSymbol* v);
void place_parameters(BBlock* b, ILNode* entry);
bool is_word_pair_variable(const ILNode* n);
ILNode* home_word_before(BBlock* b, ILNode* s, const DictSymbol* v, int32_t i);
bool constant_words_before(BBlock* b, ILNode* s, const ILNode* c, ILNode* words[2]);
ILNode* word_displacement_before(BBlock* b, ILNode* s, const ILNode* x, int32_t i);
ILNode* word_access_before(BBlock* b, ILNode* s, int32_t kind, const ILNode* memory, int32_t i);
void memory_words_before(BBlock* b, ILNode* s, const ILNode* source, ILNode* words[2]);
bool loaded_temp_words_before(BBlock* b, ILNode* s, const ILNode* t, ILNode* words[2]);
bool value_words_before(BBlock* b, ILNode* s, const ILNode* n, ILNode* words[2]);
bool push_in_words(BBlock* b, ILNode* s);
bool fill_in_words(BBlock* b, ILNode* s, const DictSymbol* to, ILNode* source);
bool copy_in_words(BBlock* b, ILNode* s);
void variables_to_frame(BBlock* b, ILNode* s);
void rebase_moving_stack_offsets(void);

/* local_alloc_noopt_operands.cpp */
void split_nested_copies(BBlock* b, ILNode* s);
bool fits_narrow(int32_t attr, int64_t v);
void extend_narrowing_copies(BBlock* b, ILNode* s);
void load_constant_bases(BBlock* b, ILNode* s);
bool takes_constant(const ILNode* n, int i, const ILNode* c);
bool immediate_fits(const ILNode* n, int64_t v, const ILNode* target);
bool plain_immediate(const ILNode* n);
void load_into_temp(BBlock* b, ILNode* s, ILNode* c, const ILNode* typed_like);
void load_operand_constants(BBlock* b, ILNode* s, ILNode* n, const ILNode* target);
void load_constant_operands(BBlock* b, ILNode* s);
void constants_to_registers(BBlock* b, ILNode* s);
void float_accesses_as_words(BBlock*, ILNode* s);
bool is_fpu_access(const ILNode* n);
void load_float_operands(BBlock* b, ILNode* s);
void float_constants_through_frame(BBlock* b, ILNode* s);
bool is_stack_pointer(const ILNode* n);
bool is_gbr_base(const ILNode* n);
bool is_near_displacement(const ILNode* m, int64_t d);
void index_displacements(BBlock* b, ILNode* s);
void split_stored_expressions(BBlock* b, ILNode* s);
bool store_constant_in_words(BBlock* b, ILNode* s, ILNode* target, ILNode* c);
void load_stored_constants(BBlock* b, ILNode* s);
void mark_register_products(BBlock* b, ILNode* s);
bool is_loaded_operand(int32_t k, const ILNode* c, int i);
void load_wide_immediates(BBlock* b, ILNode* s);
bool is_compare_immediate(const ILNode* compare, const ILNode* imm);
void load_compare_constants(BBlock* b, ILNode* s);
ConstantTemp* find_constant(int32_t number);
ConstantTemp* constant_entry(int32_t number);
void note_constant_defs(BBlock*, ILNode* s);
void reload_constants(BBlock* b, ILNode* s);
bool is_register_value(const ILNode* n);
bool is_r0(const ILNode* n);
bool nonzero_immediate(const ILNode* n);
void collect_r0_operands(ILNode* n, R0Operand* out, int32_t* count);
bool on_gbr(const ILNode* access);
void place_r0_operands(BBlock* b, ILNode* s);

/* local_alloc_noopt_temps.cpp */
GlobalTemp* find_temp(int32_t number);
bool is_definition(const ILNode* leaf);
bool is_special_register(const ILNode* leaf);
bool stays_in_special_register(const ILNode* leaf);
bool is_call_statement(const ILNode* s);
bool call_between(int32_t first, int32_t last);
void note_temps(BBlock* b, ILNode* s);
void give_frame_slots(void);
ILNode* accum_slot_access(BBlock* b, ILNode* s, int32_t slot, int32_t attr, bool load, ILNode** last);
void temps_to_frame(BBlock* b, ILNode* s);
void note_frame_temps(BBlock*, ILNode* s);
void replace_frame_temps(BBlock* b, ILNode* s);

/* local_alloc_noopt_args.cpp */
void place_call_arguments(BBlock* b);

/* ra_rewrite_two_address.cpp */
bool same_value(const ILNode* a, const ILNode* b);
bool is_two_address(int32_t k);
bool is_commutative(int32_t k);
void make_two_address(BBlock* b, ILNode* s);

} // namespace noopt

#endif
