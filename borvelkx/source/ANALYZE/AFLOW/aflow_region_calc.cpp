/*
 * The region calculator: a stack machine over inequality regions for
 * trying the algebra by hand.  Lines starting with "#" are commands; a
 * region is typed as its variable count, its numbers of equalities and
 * inequalities, one row per constraint (constant first) and a line of
 * names headed by one token for the constant column, as the matrix form
 * prints it.  Results go to standard output in that form.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_ineq_region.h"
#include "ANALYZE/AFLOW/omega.h"
#include "BackMain/logical_error.h"
#include "MEM/mem_mgr.h"

namespace {
const char* const kSource = "ANALYZE/AFLOW/region_calc";

// LogicalError may return, so the abort below is what keeps the noreturn promise that callers rely
// on.
[[noreturn]] void fail(int line, const char* text)
{
    LogicalError(kSource, line, 1, text, nullptr);
    std::abort();
}

constexpr int32_t kMaxNames = 255;
/* a calculator name is kept as its slot plus this; smaller words are the
 * former dimension numbers, printed "S%d" */
constexpr int32_t kNameBase = 1000;

// Holds the text of the interned names. It exists only while Region_Calculator runs, so names can
// be interned only in that span.
MemSection* calc_mem = nullptr;
// Slots run from 1 to name_count; slot 0 stays unused so that 0 can mean no slot.
char* names[kMaxNames + 1];
int32_t name_count = 0;

// One entry of the operand stack. The stack owns the region list hanging from each entry until
// Pop_Region hands it to the caller.
struct Cell {
    Cell* Prev;
    Cell* Next;
    intptr_t Unused[2];
    ArrayRegion* Region;
};

bool read_line(char* buffer, int size)
{
    return std::fgets(buffer, size, stdin) != nullptr;
}

// Splits on blanks and line ends, so the newline kept by fgets never becomes part of a token.
std::vector<std::string> tokens(const char* text)
{
    std::vector<std::string> v;
    const char* p = text;
    while (*p) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            ++p;
        const char* q = p;
        while (*q && *q != ' ' && *q != '\t' && *q != '\n' && *q != '\r')
            ++q;
        // Trailing blanks leave q equal to p at the end of the text, and no empty token is added.
        if (q > p)
            v.emplace_back(p, (size_t)(q - p));
        p = q;
    }
    return v;
}

void push_front(Region_Constraint** head, Region_Constraint* c)
{
    c->Prev = nullptr;
    c->Next = *head;
    if (*head)
        (*head)->Prev = c;
    *head = c;
}
} // namespace

// Equal names always return the same pointer, which lets slot_of_name compare addresses instead of
// text.
const char* Intern_Calculator_Name(const char* s)
{
    for (int32_t k = 1; k <= name_count; ++k)
        if (std::strcmp(names[k], s) == 0)
            return names[k];
    if (++name_count > kMaxNames)
        fail(__LINE__, "変数の数が多すぎる");
    const size_t n = std::strlen(s) + 1;
    char* copy = static_cast<char*>(AllocSectionMem(calc_mem, (int32_t)n));
    std::memcpy(copy, s, n);
    names[name_count] = copy;
    return copy;
}

// Numbers below 999 print as former dimensions, so 2 gives "S2"; 1003 gives the name in slot 3,
// and a number without a live slot gives "<NULL>". The "S" form sits in one static buffer,
// overwritten by the next such call, so use or copy it before calling again.
const char* Name_Of_Calculator_Variable(int32_t extra)
{
    static char number[16];
    if (extra < 999) {
        std::snprintf(number, sizeof number, "S%d", (int)extra);
        return number;
    }
    const int32_t slot = extra - kNameBase;
    return slot >= 1 && slot <= name_count && names[slot] ? names[slot] : "<NULL>";
}

namespace {
int32_t slot_of_name(const char* s)
{
    const char* interned = Intern_Calculator_Name(s);
    for (int32_t k = 1; k <= name_count; ++k)
        if (names[k] == interned)
            return k;
    return 0;
}
} // namespace

// Reads one row of n + 1 numbers, constant first: with n = 2, "3 1 -1" sets Coef[0] = 3, Coef[1] =
// 1 and Coef[2] = -1. A short row or end of input leaves the remaining coefficients as
// New_Constraint made them, and extra numbers are ignored.
Region_Constraint* Read_Constraint(int32_t n)
{
    char line[256];
    Region_Constraint* c = New_Constraint(n);
    if (!read_line(line, sizeof line))
        return c;
    const std::vector<std::string> t = tokens(line);
    for (int32_t k = 0; k <= n && k < (int32_t)t.size(); ++k)
        c->Coef[k] = (int32_t)std::strtol(t[(size_t)k].c_str(), nullptr, 10);
    return c;
}

ArrayRegion* Read_Region(void)
{
    char line[256];
    int n = 0, neq = 0, nge = 0;
    if (read_line(line, sizeof line))
        std::sscanf(line, "%d", &n);
    if (read_line(line, sizeof line))
        std::sscanf(line, "%d %d", &neq, &nge);
    if (n < 0)
        n = 0;
    ArrayRegion* r = New_Region(n);
    // Each row goes to the head of its list, so the lists end up in the reverse of the typed
    // order.
    for (int k = 0; k < neq; ++k)
        push_front(&r->EQ, Read_Constraint(n));
    for (int k = 0; k < nge; ++k)
        push_front(&r->GE, Read_Constraint(n));
    std::vector<std::string> t;
    if (read_line(line, sizeof line))
        t = tokens(line);
    int32_t ndims = 0;
    for (int32_t k = 1; k <= n; ++k) {
        Region_Variable* v = New_Variable();
        // Token 0 heads the constant column, so variable k takes token k.
        const std::string name = k < (int32_t)t.size() ? t[(size_t)k] : std::string();
        // The first letter decides the kind: "R2" is dimension 2, a word starting with W is an
        // alpha, and any other word is a named object.
        if (!name.empty() && name[0] == 'R') {
            v->Kind = RV_DIMENSION;
            v->Value = std::atoi(name.c_str() + 1);
            ++ndims;
        } else if (!name.empty() && name[0] == 'W') {
            v->Kind = RV_ALPHA;
            // The text after W is not used; every W column gets a number from New_Alpha_Number.
            v->Value = New_Alpha_Number();
        } else {
            v->Kind = RV_OBJECT;
            v->Value = 0;
            // A name in slot 3 is stored as 1003, which keeps it apart from the small numbers that
            // Dimensions_To_Scalars stores here.
            v->Extra = kNameBase + slot_of_name(name.c_str());
        }
        r->Vars[k] = v;
    }
    r->Ndims = ndims;
    return r;
}

// Works in place on every piece of the list. Dimension 2 becomes an object with Extra 2 and Value
// 0, which prints as "S2" and can then be named in a projection.
void Dimensions_To_Scalars(ArrayRegion* list)
{
    if (AR_Is_Sentinel(list))
        return;
    for (ArrayRegion* p = list; p; p = p->Next) {
        for (int32_t k = 1; k <= p->Nvars; ++k)
            if (p->Vars[k]->Kind == RV_DIMENSION) {
                p->Vars[k]->Kind = RV_OBJECT;
                p->Vars[k]->Extra = (int32_t)p->Vars[k]->Value;
                p->Vars[k]->Value = 0;
            }
        p->Ndims = 0;
    }
}

// Unprotects the named variables, simplifies, and turns what is left back into a region. A name
// that can't be used prints a message and ends the name loop, but the projection still runs with
// the names handled before it.
ArrayRegion* Project_Region(const ArrayRegion* piece, const char* name_list, int32_t mode)
{
    Omega_Problem* p = Region_To_Omega_Problem(piece, true);
    if (!p)
        return AR_UNKNOWN;
    for (const std::string& name : tokens(name_list)) {
        int32_t v = 0;
        for (int32_t k = 1; k <= piece->Nvars && !v; ++k) {
            const Region_Variable* x = piece->Vars[k];
            if (x->Kind == RV_OBJECT && !x->Value && x->Extra &&
                std::strcmp(Name_Of_Calculator_Variable(x->Extra), name.c_str()) == 0)
                v = k;
        }
        if (!v) {
            std::printf("Variable Not Found: %s\n", name.c_str());
            break;
        }
        // The bound on v keeps the lookup inside the problem's variables; column 0 then falls into
        // the refusal below.
        const int32_t col = v <= p->max_var ? p->Var_To_Col[v] : 0;
        if (col < 1 || col > p->num_protected_col) {
            std::printf("Variable is already unprotected: %s\n", name.c_str());
            break;
        }
        Unprotect_Column(p, col);
    }
    p->mode = mode;
    int32_t solved = 0;
    Simplify_Problem(p, &solved);
    ArrayRegion* r;
    // This test must come before the one on solved: an approximate answer is no proof that the
    // region is empty.
    if (Omega_Answer_Is_Approximate())
        r = AR_UNKNOWN; /* what the test gave up on may hold anything */
    else if (!solved)
        r = AR_EMPTY;
    else {
        r = Omega_Problem_To_Region_Like(p, piece);
    }
    Free_Omega_Problem(p);
    return r;
}

// Projects the pieces one by one and joins the results. Empty pieces drop out, while a single
// unknown piece makes the whole answer unknown and discards what was gathered so far.
ArrayRegion* Project_Region_List(const ArrayRegion* list, const char* name_list, int32_t mode)
{
    // Must precede the sentinel test, which would otherwise turn unknown into empty.
    if (list == AR_UNKNOWN)
        return AR_UNKNOWN;
    if (AR_Is_Sentinel(list))
        return AR_EMPTY;
    ArrayRegion* result = AR_EMPTY;
    for (const ArrayRegion* x = list; x; x = x->Next) {
        ArrayRegion* one = Copy_Region(x);
        ArrayRegion* y = Project_Region(one, name_list, mode);
        Free_Region(one);
        if (y == AR_UNKNOWN) {
            Free_Region_List(result);
            return AR_UNKNOWN;
        }
        if (y != AR_EMPTY)
            result = result == AR_EMPTY ? y : Append_Region_List(result, y);
    }
    return result;
}

namespace {
void Push_Region(Cell** stack, ArrayRegion* r)
{
    // The zeroed cell already has a null Prev, as the new head needs.
    Cell* c = static_cast<Cell*>(AllocMemZero(ArrayRegion_Mem, (int32_t)sizeof(Cell)));
    c->Region = r;
    c->Next = *stack;
    if (*stack)
        (*stack)->Prev = c;
    *stack = c;
}

// Frees the cell but not its region, which now belongs to the caller. Popping an empty stack ends
// the program.
ArrayRegion* Pop_Region(Cell** stack)
{
    Cell* c = *stack;
    if (!c)
        fail(__LINE__, "pop from NULL");
    *stack = c->Next;
    if (*stack)
        (*stack)->Prev = nullptr;
    ArrayRegion* r = c->Region;
    FreeMem(c);
    return r;
}

using Binary = ArrayRegion* (*)(const ArrayRegion*, const ArrayRegion*);

void binary(Cell** stack, Binary op)
{
    // The top of the stack is the right operand: pushing A, then B, then "#-" computes A minus B.
    ArrayRegion* b = Pop_Region(stack);
    ArrayRegion* a = Pop_Region(stack);
    ArrayRegion* r = op(a, b);
    /* an operation may hand an operand back as its answer */
    if (a != r)
        Free_Region_List(a);
    if (b != r)
        Free_Region_List(b);
    Push_Region(stack, r);
}
} // namespace

void Region_Calculator(void)
{
    CreateMemSection(&calc_mem, "&r_calc_mem");
    name_count = 0;
    Cell* stack = nullptr;
    char line[256];
    while (read_line(line, 255)) {
        if (line[0] != '#')
            continue;
        switch (line[1]) {
        case '*': binary(&stack, Intersect_Regions); break;
        case '+': binary(&stack, Union_Regions); break;
        case '-': binary(&stack, Subtract_Regions); break;
        case 'A':
        case 'a':
        case 'S':
        case 's': {
            ArrayRegion* r = Pop_Region(&stack);
            // The names follow the command letter on the same line, so "#S i j" projects i and j
            // with mode 0, and "#A i j" does so with mode 1.
            ArrayRegion* x = Project_Region_List(r, line + 2, line[1] == 'A' || line[1] == 'a' ? 1 : 0);
            if (x != r)
                Free_Region_List(r);
            Push_Region(&stack, x);
            break;
        }
        case 'C':
        case 'c': {
            ArrayRegion* r = Pop_Region(&stack);
            Push_Region(&stack, r);
            // The duplicate is a separate copy because each entry is freed on its own; a shared
            // list would be freed twice.
            Push_Region(&stack, Copy_Region_List(r));
            break;
        }
        case 'D':
        case 'd': Free_Region_List(Pop_Region(&stack)); break;
        case 'I':
        case 'i': {
            ArrayRegion* r = Pop_Region(&stack);
            Dimensions_To_Scalars(r);
            Push_Region(&stack, r);
            break;
        }
        case 'M':
        case 'm': binary(&stack, Conjoin_Regions); break;
        case 'N':
        case 'n': {
            ArrayRegion* r = Pop_Region(&stack);
            Push_Region(&stack, Complement_Region_List(r));
            break;
        }
        case 'P':
        case 'p':
            if (!stack)
                fail(__LINE__, "pop from NULL");
            // Prints the top entry and leaves it on the stack.
            Print_Region_Matrix(stdout, stack->Region);
            break;
        case 'R':
        // Read_Region takes its lines from the same input, so they are consumed before this loop
        // reads the next command.
        case 'r': Push_Region(&stack, Read_Region()); break;
        case 'X':
        case 'x': {
            ArrayRegion* b = Pop_Region(&stack);
            ArrayRegion* a = Pop_Region(&stack);
            Push_Region(&stack, b);
            // The former second entry goes back last and so becomes the top.
            Push_Region(&stack, a);
            break;
        }
        default: break;
        }
    }
    std::fflush(stdout);
    DeleteMemSection(calc_mem);
    calc_mem = nullptr;
    // The name pointers died with the section; a zero count keeps lookups from reaching them.
    name_count = 0;
}
