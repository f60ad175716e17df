// Constant folding of IL expression trees and the tests that tell whether a
// tree is a constant expression of the sort a context needs (an integer
// constant, an address constant).
#pragma once
#include <cstdint>

struct FeIlaNode;

// A 64-bit integer value normalised to the width of an integer type code:
// sign-extended for even (signed) codes, zero-extended for odd ones; codes
// 8 and 9 and non-integer codes as they are.
int64_t cut_int(int64_t value, int code);

// Folds the tree: the node becomes a constant holding the value (an integer
// of type code 7 for a pointer that names no symbol) and its children are
// released.
void cal_cns(FeIlaNode* n);
// No call, increment, decrement, assignment or comma in the trees.
int chk_cns(FeIlaNode* list);
// Every leaf an integer constant; no member access, indirection, address-of
// or conversion to a non-integer type.
int chk_ari(FeIlaNode* list);
// An integer constant expression.
int chk_icns(FeIlaNode* n);
// An address constant expression (the indirection and address-of pairs are
// taken out of the tree first).
int chk_addrcns(FeIlaNode** root);
// Takes away every indirection directly over an address-of and the reverse.
void cut_ref(FeIlaNode** at);
int chk_addrexp(FeIlaNode* list);
// Every node an operator or a constant (and, for the first, no indirection).
int chk_cnsnoind(FeIlaNode* list);
int chk_cnsops(FeIlaNode* list);
