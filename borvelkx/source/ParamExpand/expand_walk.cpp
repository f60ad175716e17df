/*
 * The call and parameter expansion walk.  Every statement is walked top-down;
 * at each node the required children are checked, the children expanded, and
 * then the node's own rewrites applied: long call results stored, argument
 * operands given addresses, runtime-routine needs and the outgoing argument
 * area recorded.  A tree of an unexpected shape is an internal error.
 */
#include <string>

#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/mil_fields.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "ParamExpand/allocatable_object.h"
#include "ParamExpand/array_results.h"
#include "ParamExpand/call_args.h"
#include "ParamExpand/expand_tools.h"
#include "ParamExpand/expand_walk.h"
#include "ParamExpand/quad_lib.h"
#include "ParamExpand/quad_negation.h"
#include "ParamExpand/fortran_io.h"
#include "ParamExpand/service_calls.h"
#include "ParamExpand/string_params.h"
#include "ParamExpand/max_arg_area.h"
#include "ParamExpand/struct_call.h"
#include "ParamExpand/temp_vars.h"

namespace {

// The line number reported is the same for every walk failure, so the message has to name the node
// and the child at fault. LogicalError must not return here, as the function is declared noreturn.
[[noreturn]] void WalkError(const std::string& text)
{
    LogicalError("ParamExpand/ParamExpandMain", __LINE__, 1, text.c_str(), nullptr);
}

/* Operand i, which must exist: "<KIND>の1子がない。" otherwise. */
ILNode* Required(ILNode* node, int i)
{
    ILNode* child = IL_Op(node, i);
    if (!child)
        WalkError(std::string(IL_KindName(IL_Kind(node))) + "の" + std::to_string(i) + "子がない。");
    return child;
}

/* Operand i, which must exist and be of the given kind. */
ILNode* RequiredOfKind(ILNode* node, int i, int32_t kind)
{
    ILNode* child = Required(node, i);
    if (IL_Kind(child) != kind)
        WalkError(std::string(IL_KindName(IL_Kind(node))) + "の" + std::to_string(i) + "子が" + IL_KindName(kind) +
                  "でない。");
    return child;
}

void WalkIfPresent(ILNode* node)
{
    if (node)
        PE_ExpandExp(node);
}

/* The elements of a list; each successor is taken before its element is expanded. */
template <class Visit> void EachElement(ILNode* list, Visit visit)
{
    for (ILNode* e = IL_ListFirst(list); e;) {
        ILNode* next = IL_NextElement(e);
        visit(e);
        e = next;
    }
}

// Converts operand 1, and operand 2 as well only when both is set. The operands are read from the
// node at this point because expanding the children may have put other nodes in their places.
void InsertConv(ILNode* node, bool both)
{
    if (!opt_param_insert_conv)
        return;
    PE_InsertConvForInt8(node, IL_Op(node, 1));
    if (both)
        PE_InsertConvForInt8(node, IL_Op(node, 2));
}

void ExpandItemList(ILNode* list);

void ExpandAssign(ILNode* stmt)
{
    // Both children are checked before either is expanded, so a malformed assignment is reported
    // before its tree has been changed.
    ILNode* source = Required(stmt, 2);
    ILNode* target = Required(stmt, 1);
    PE_ExpandExp(source);
    PE_ExpandName(target);
    // The operands are fetched anew instead of using source and target, which may have been
    // replaced while they were expanded.
    if (opt_param_insert_conv && !opt_param_use_64bit_inst)
        PE_InsertConvForInt8(IL_Op(stmt, 1), IL_Op(stmt, 2));
    /* an array-valued call takes the assignment's place */
    if (PE_AssignArrayFuncResult(stmt))
        return;
    /* a statement x = f() of a value returned through memory becomes f(&x) */
    const ILNode* parent = IL_Parent(stmt);
    // An assignment can also stand in the item list of a constructor, where it is no statement.
    // The parent test keeps the in-place rewrite to assignments that sit directly under a
    // statement head.
    if (PE_IsTargetPPC() && parent && IL_Kind(parent) == IL_STMT_HEAD)
        PE_AssignCallResultInPlace(stmt);
}

/* The quad step: on PA an operation on 16-byte reals becomes the call of its
 * library routine, whose argument list gets its area.  True when the node
 * still stands (a comparison keeps its place), false when the call or a
 * temporary took it. */
bool QuadStep(ILNode* node)
{
    if (!PE_IsTargetPA())
        return true;
    // The kind is noted before the rewrite, because afterwards the node may no longer be in the
    // tree to be asked.
    const bool comparison = IL_Kind(node) == IL_COMP;
    ILNode* call = ExpandQuadOperation(node);
    if (!call)
        return true;
    // The argument list of the new call has not passed through PE_ExpandArgList, so its need for
    // outgoing argument space is recorded here.
    PE_RecordArgAreaNeed(IL_Op(call, 1));
    return comparison;
}

/* False when the quad step replaced the node. */
bool ExpandBinaryExp(ILNode* node, bool address_step, bool area_step)
{
    // Operands are expanded before the node's own steps, which then see them in final form. For a
    // 16-byte ADD on PA the quad step returns false, so no area is recorded for the replaced node
    // and PE_ExpandExp adds no conversions to it. A COMP stays in place and goes on to the area
    // step.
    PE_ExpandExp(Required(node, 1));
    PE_ExpandExp(Required(node, 2));
    if (address_step)
        ExpandChildHasNotAddress(node);
    if (!QuadStep(node))
        return false;
    if (area_step)
        PE_RecordArgAreaNeed(node);
    return true;
}

void ExpandItemList(ILNode* list)
{
    EachElement(list, [](ILNode* item) {
        switch (IL_Kind(item)) {
        case IL_ASSIGN: ExpandAssign(item); break;
        // An implied DO has its loop variable, start and end checked as required, while the third
        // loop parameter may be absent. Its body is again an item list, so nested implied DOs are
        // handled by recursion.
        case IL_IMPLIED_DO: {
            ILNode* head = RequiredOfKind(item, 1, IL_DO_HEAD);
            PE_ExpandId(RequiredOfKind(head, 1, IL_ID));
            ILNode* param = RequiredOfKind(head, 2, IL_DO_PARAM);
            PE_ExpandExp(Required(param, 1));
            PE_ExpandExp(Required(param, 2));
            WalkIfPresent(IL_Op(param, 3));
            ExpandItemList(RequiredOfKind(item, 2, IL_ITEM_LIST));
            break;
        }
        default: PE_ExpandExp(item); break;
        }
    });
}

void ExpandArrayClass(ILNode* node)
{
    switch (IL_Kind(node)) {
    case IL_ARRAY_BASE: AllocatableObject_ExpandName(node); break;
    case IL_ARRAY_CAST:
        PE_ExpandExp(Required(node, 1));
        PE_ExpandId(RequiredOfKind(node, 2, IL_ID));
        break;
    case IL_ARRAY_BASE_MEMBER:
        PE_ExpandExp(Required(node, 1));
        PE_ExpandId(RequiredOfKind(node, 2, IL_ID));
        break;
    default: WalkError("ARRAYクラスでないノードが現れた。");
    }
}

/* The argument list of a call or library call. */
void ExpandCallArguments(ILNode* call)
{
    // A call without a list is accepted. The two list kinds take different paths: an ARG_LIST gets
    // the full argument rewrites, while the operands of a PARAM_LIST are only expanded, because
    // FortranIO_ExpandLibCall turns them into table words later.
    ILNode* list = IL_Op(call, 1);
    if (!list)
        return;
    if (IL_Kind(list) == IL_ARG_LIST)
        PE_ExpandArgList(list);
    else if (IL_Kind(list) == IL_PARAM_LIST)
        PE_ExpandParamList(list);
    else
        WalkError("ARG_LISTクラスでないノードが現れた。");
}

} // namespace

void PE_ExpandStmtList(ILNode* stmt_list)
{
    // The successor is taken before a statement is expanded, so statements that get inserted right
    // beside the current one are not visited by this loop. Code that inserts a statement must give
    // it an already expanded form.
    EachElement(stmt_list, [](ILNode* head) {
        if (IL_Kind(head) != IL_STMT_HEAD)
            WalkError("STMT_LISTの可変子にSTMT_HEADでないものが出現。");
        PE_ExpandStmtHead(head);
    });
}

void PE_ExpandStmtHead(ILNode* head)
{
    // Has to come before the walk of the statement: builders such as PE_InsertBeforeCurrent place
    // their new statements relative to this head.
    SetCurrentStmtHead(head);
    PE_ExpandStmt(Required(head, 1));
}

void PE_ExpandStmt(ILNode* stmt)
{
    switch (IL_Kind(stmt)) {
    // Only the condition is walked from here; nothing below the other operands of the statement is
    // visited by this case.
    case IL_IF:
    case IL_WHERE: PE_ExpandCondition(Required(stmt, 1)); break;
    case IL_SWITCH: {
        PE_ExpandExp(Required(stmt, 1));
        ILNode* cases = RequiredOfKind(stmt, 2, IL_CASE_LIST);
        // Case labels and range bounds are checked to be constants but not expanded, since a
        // constant needs no rewrite in this walk.
        EachElement(cases, [](ILNode* c) {
            if (IL_Kind(c) == IL_CASE_LABEL) {
                RequiredOfKind(c, 1, IL_CONST);
            } else if (IL_Kind(c) == IL_RANGE) {
                RequiredOfKind(c, 1, IL_CONST);
                RequiredOfKind(c, 2, IL_CONST);
            } else {
                WalkError("CASE_LABELクラスにCASE_LABEL以外のノードが出現。");
            }
        });
        PE_RecordArgAreaNeed(stmt);
        break;
    }
    case IL_ASSIGN: ExpandAssign(stmt); break;
    case IL_BIT_ASSIGN:
    case IL_STR_ASSIGN: {
        ILNode* source = Required(stmt, 2);
        ILNode* target = Required(stmt, 1);
        PE_ExpandExp(source);
        PE_ExpandName(target);
        /* a character-valued call takes the assignment's place */
        if (PE_AssignStringFuncResult(stmt) || PE_AssignArrayFuncResult(stmt))
            break;
        if (IL_Kind(stmt) == IL_STR_ASSIGN && PE_IsTargetPPC())
            PE_AssignCallResultInPlace(stmt);
        break;
    }
    // The target may be a variable, a label reference whose ID is optional, or an optimized name,
    // which PE_ExpandRef checks.
    case IL_ASSIGNED_GOTO: {
        ILNode* target = Required(stmt, 1);
        if (IL_Kind(target) == IL_ID) {
            PE_ExpandId(target);
        } else if (IL_Kind(target) == IL_LABEL_REF) {
            if (ILNode* id = IL_Op(target, 1)) {
                if (IL_Kind(id) != IL_ID)
                    WalkError("LABEL_REFの1子がIDでない。");
                PE_ExpandId(id);
            }
        } else {
            PE_ExpandRef(target);
        }
        break;
    }
    case IL_RETURN:
        // The value is expanded while it still hangs on the return. The steps after it take the
        // statement, not the value, because an earlier one may have removed the operand.
        WalkIfPresent(IL_Op(stmt, 1));
        PE_DropStringReturnValue(stmt);
        PE_DropArrayReturnValue(stmt);
        if (PE_IsTargetPPC())
            PE_ExpandStructReturn(stmt);
        break;
    case IL_MIL_PREFETCH: PE_ExpandExp(Required(stmt, 1)); break;
    case IL_ELEMENT_SIZE: WalkIfPresent(IL_Op(stmt, 1)); break;
    case IL_FORK:
        if (!IL_Op(stmt, 1))
            WalkError("FORKの1子がない");
        PE_ExpandId(IL_Op(stmt, 1));
        if (IL_Op(stmt, 2))
            PE_ExpandRef(IL_Op(stmt, 2));
        break;
    case IL_BARRIER:
        if (IL_Op(stmt, 1))
            PE_ExpandRef(IL_Op(stmt, 1));
        break;
    // These statements are accepted as they are, with no operand checked or walked.
    case IL_INFO_LIST:
    case IL_EXEC_VP:
    case IL_INIT_VP_STATUS:
    case IL_RESET_SIGNAL:
    case IL_SET_SIGNAL:
    case IL_SYNC:
    case IL_VECTOR_INSTRUCTION:
    case IL_WAIT_SIGNAL: break;
    // Whatever is not a statement kind of its own, such as a call standing alone, is treated as an
    // expression.
    default: PE_ExpandExp(stmt); break;
    }
}

void PE_ExpandExp(ILNode* node)
{
    const int32_t kind = IL_Kind(node);
    // Stays true as long as node is still in the tree. Once a library call or a temporary has
    // taken its place, the conversion step at the end must not touch it.
    bool stands = true;
    switch (kind) {
    case IL_ADD:
    case IL_SUB:
    case IL_MAX:
    case IL_MIN:
    case IL_COMP: stands = ExpandBinaryExp(node, false, true); break;
    case IL_MUL:
    case IL_DIV: stands = ExpandBinaryExp(node, true, true); break;
    case IL_MOD: stands = ExpandBinaryExp(node, true, false); break;
    case IL_POW:
        PE_ExpandExp(Required(node, 1));
        PE_ExpandExp(Required(node, 2));
        ExpandChildHasNotAddress(node);
        break;
    case IL_ABS:
    case IL_CONV:
        PE_ExpandExp(Required(node, 1));
        stands = QuadStep(node);
        // A replaced node needs no area of its own, since QuadStep has already recorded that of
        // the call.
        if (stands)
            PE_RecordArgAreaNeed(node);
        break;
    case IL_BIT_CONV:
        PE_ExpandExp(Required(node, 1));
        stands = QuadStep(node);
        break;
    case IL_ROUND:
    case IL_BIT_NOT: PE_ExpandExp(Required(node, 1)); break;
    case IL_MINUS:
        // Comes before the operand is expanded: when the negation is turned into a SUB, that new
        // node goes through the whole expansion itself, operands and quad step included. Expanding
        // the operand first would process it twice.
        if (ILNode* sub = ExpandQuadNegation(node)) {
            if (IL_Kind(sub) != IL_SUB)
                WalkError("置き換えた結果がSUBノードでない。");
            PE_ExpandExp(sub);
            break;
        }
        PE_ExpandExp(Required(node, 1));
        PE_RecordArgAreaNeed(node);
        break;
    case IL_SQUARE_ROOT:
    case IL_TYPE_CAST:
        PE_ExpandExp(Required(node, 1));
        ExpandChildHasNotAddress(node);
        break;
    case IL_BIT_AND:
    case IL_BIT_OR:
    case IL_BIT_XOR:
    case IL_LSHIFT:
    case IL_RSHIFT: ExpandBinaryExp(node, false, true); break;
    case IL_BIT_COMP:
    case IL_STR_COMP:
    case IL_ISHIFT: ExpandBinaryExp(node, false, false); break;
    case IL_ARRAY_CONSTRUCT: ExpandItemList(RequiredOfKind(node, 1, IL_ITEM_LIST)); break;
    case IL_STRUCT_CONSTRUCT:
        ExpandItemList(RequiredOfKind(node, 1, IL_ITEM_LIST));
        PE_ExpandId(RequiredOfKind(node, 2, IL_ID));
        break;
    case IL_LABEL_REF:
        if (ILNode* id = IL_Op(node, 1)) {
            if (IL_Kind(id) != IL_ID)
                WalkError("LABEL_REFの1子がIDでない。");
            PE_ExpandId(id);
        }
        break;
    case IL_ARRAY_BASE: AllocatableObject_ExpandName(node); break;
    case IL_CALL: PE_ExpandCall(node); break;
    case IL_LIB_CALL: PE_ExpandLibCall(node); break;
    case IL_ADDRESS: PE_ExpandAddress(node); break;
    case IL_DSP:
        // The DSP code alone decides how many operands are required and whether the address and
        // area steps apply. Codes 3 and 5 have one operand, and the others accepted here have two.
        switch (Dsp_Code(node)) {
        case 1:
        case 7: ExpandBinaryExp(node, false, true); break;
        case 2: ExpandBinaryExp(node, false, false); break;
        case 3: PE_ExpandExp(Required(node, 1)); break;
        case 4:
        case 6: ExpandBinaryExp(node, true, true); break;
        case 5:
            PE_ExpandExp(Required(node, 1));
            PE_RecordArgAreaNeed(node);
            break;
        default: WalkError("DSPコード種別不正。");
        }
        break;
    // Names return at once, as no conversion applies to them. A kind unknown here is passed to
    // PE_ExpandName and from there to PE_ExpandRef, which reports it as an error.
    default: PE_ExpandName(node); return;
    }
    if (!stands)
        return;
    switch (kind) {
    case IL_ADD:
    case IL_SUB:
    case IL_MUL:
    case IL_DIV:
    case IL_MAX:
    case IL_MIN:
    case IL_BIT_AND:
    case IL_BIT_OR:
    // In these operations both operands are subject to conversion. For the shifts, MOD and POW
    // below, only the first is.
    case IL_BIT_XOR: InsertConv(node, true); break;
    case IL_LSHIFT:
    case IL_RSHIFT:
    case IL_ISHIFT:
    case IL_MOD:
    case IL_POW: InsertConv(node, false); break;
    default: break;
    }
}

void PE_ExpandName(ILNode* node)
{
    switch (IL_Kind(node)) {
    case IL_ID: PE_ExpandId(node); break;
    case IL_CONST:
    case IL_VECTOR_REG: break;
    case IL_TEMP: ReplaceLongTemp(node); break;
    case IL_BITFIELD:
        PE_ExpandName(Required(node, 1));
        PE_RecordArgAreaNeed(node);
        break;
    case IL_INDIRECT:
        PE_ExpandExp(Required(node, 1));
        // The type ID is optional, but if there is one it must be an ID. PE_ExpandId recognizes it
        // by its position as the second child and leaves it without the allocatable rewrite.
        if (ILNode* type_id = IL_Op(node, 2)) {
            if (IL_Kind(type_id) != IL_ID)
                WalkError("INDIRECTの2子がIDでない。");
            PE_ExpandId(type_id);
        }
        if (IL_Op(node, 3))
            PE_ExpandRef(IL_Op(node, 3));
        break;
    case IL_MEMBER:
        PE_ExpandExp(Required(node, 1));
        PE_ExpandId(RequiredOfKind(node, 2, IL_ID));
        if (IL_Op(node, 3))
            PE_ExpandRef(IL_Op(node, 3));
        break;
    case IL_ELEMENT: PE_ExpandId(RequiredOfKind(node, 1, IL_ID)); break;
    case IL_SUBSCRIPT_INDEX: {
        ExpandArrayClass(Required(node, 1));
        ILNode* subscripts = RequiredOfKind(node, 2, IL_SUBSCRIPT_LIST);
        EachElement(subscripts, [](ILNode* s) {
            // Each of the three parts of a triplet may be left out, so none of them is required.
            if (IL_Kind(s) == IL_TRIPLET) {
                for (int i = 1; i <= 3; ++i)
                    WalkIfPresent(IL_Op(s, i));
            } else {
                PE_ExpandExp(s);
            }
        });
        if (IL_Op(node, 3))
            PE_ExpandRef(IL_Op(node, 3));
        break;
    }
    case IL_BIT_INDEX:
        ExpandArrayClass(Required(node, 1));
        WalkIfPresent(IL_Op(node, 2));
        if (IL_Op(node, 3))
            PE_ExpandRef(IL_Op(node, 3));
        break;
    case IL_BYTE_INDEX:
        PE_ExpandExp(Required(node, 1));
        WalkIfPresent(IL_Op(node, 2));
        if (ILNode* ref = IL_Op(node, 3)) {
            // This is the one indexed name whose third operand may be a pair of names instead of a
            // single optimized reference.
            if (IL_Kind(ref) == IL_MIL_PAIR)
                PE_ExpandName(ref);
            else
                PE_ExpandRef(ref);
        }
        // Runs last, so that it works on a base and an offset that have already been expanded.
        AllocatableObject_ExpandByteIndex(node);
        break;
    case IL_SCALE_INDEX:
        PE_ExpandExp(Required(node, 1));
        WalkIfPresent(IL_Op(node, 2));
        if (IL_Op(node, 3))
            PE_ExpandRef(IL_Op(node, 3));
        break;
    case IL_SUBSTR:
        PE_ExpandName(Required(node, 1));
        WalkIfPresent(IL_Op(node, 2));
        WalkIfPresent(IL_Op(node, 3));
        break;
    case IL_TYPE_CAST:
        PE_ExpandExp(Required(node, 1));
        ExpandChildHasNotAddress(node);
        break;
    case IL_MIL_PAIR: EachElement(node, [](ILNode* e) { PE_ExpandName(e); }); break;
    default: PE_ExpandRef(node); break;
    }
}

void PE_ExpandRef(ILNode* node)
{
    // The end of the chain from expression to name to reference: a node that none of the three
    // functions knows stops here with an error.
    switch (IL_Kind(node)) {
    case IL_OPT_ID: AllocatableObject_ExpandName(node); break;
    case IL_OPT_TEMP: ReplaceLongTemp(node); break;
    default: WalkError("<REF>クラスでないノードが出現。");
    }
}

void PE_ExpandCondition(ILNode* node)
{
    // Logical and comparison nodes and calls go through the expression walk, which also applies
    // their own rewrites. The remaining kinds are taken as names, so an arithmetic node directly
    // under an IF is an error.
    switch (IL_Kind(node)) {
    case IL_BIT_AND:
    case IL_BIT_OR:
    case IL_BIT_XOR:
    case IL_BIT_NOT:
    case IL_BIT_COMP:
    case IL_COMP:
    case IL_STR_COMP:
    case IL_CALL:
    case IL_LIB_CALL: PE_ExpandExp(node); break;
    case IL_DSP:
        // Only DSP code 2 can serve as a condition. Here its argument area is recorded, which the
        // expression walk does not do for that code.
        if (Dsp_Code(node) != 2)
            WalkError("DSPコード種別不正。");
        ExpandBinaryExp(node, false, true);
        break;
    case IL_TYPE_CHECK:
        PE_ExpandName(Required(node, 1));
        RequiredOfKind(node, 2, IL_CONST);
        break;
    case IL_SIZE_CHECK: PE_ExpandName(Required(node, 1)); break;
    default: PE_ExpandName(node); break;
    }
}

void PE_ExpandId(ILNode* id)
{
    DictSymbol* symbol = PE_SymbolOfName(id);
    if (PE_IsTargetPPC() && symbol && Sym_Kind(symbol) == KIND_FUNCTION) {
        const ILNode* parent = IL_ParentThroughLinks(id);
        const bool callee = parent && (IL_Kind(parent) == IL_CALL || IL_Kind(parent) == IL_LIB_CALL);
        // A function ID that is not directly under a call is being used as a value. Passing f as
        // an actual argument counts as well, because its parent is then the ARG node and not the
        // CALL.
        if (!callee)
            symbol->TypeInfo |= TI_ADDRESS_IS_TAKEN;
    }
    /* the second child of an indirection carries its type, not a value */
    const ILNode* parent = IL_ParentThroughLinks(id);
    // The operand count is taken from the node's shape first, so operand 2 is read only from an
    // indirection that has one.
    const bool type_carrier = parent && IL_Kind(parent) == IL_INDIRECT && IL_Shape(parent) - IL_SHAPE_LEAF >= 2 &&
                              IL_Op(parent, 2) == id;
    if (!type_carrier)
        AllocatableObject_ExpandName(id);
}

void PE_ExpandCall(ILNode* call)
{
    // Arguments and callee are expanded before the call is rewritten as a whole, so the later
    // steps find operands in final form.
    ExpandCallArguments(call);
    if (!IL_Op(call, 2))
        WalkError("CALLの2子がない。");
    PE_ExpandExp(IL_Op(call, 2));
    if (IL_Op(call, 3))
        PE_ExpandRef(IL_Op(call, 3));
    if (PE_IsTargetPPC())
        PE_ExpandStructCall(call);
    ExpandCallWithLongReturnValue(call);
    PE_ExpandStringFuncCall(call);
    FortranIO_ExpandServiceCall(call);
    // The list is read from the call again because the rewrites above work on the call and may
    // have changed its arguments. Its area is recorded once more for that reason, although
    // PE_ExpandArgList has already done so.
    if (ILNode* list = IL_Op(call, 1))
        if (IL_Kind(list) == IL_ARG_LIST)
            PE_RecordArgAreaNeed(list);
}

void PE_ExpandLibCall(ILNode* lib_call)
{
    ExpandCallArguments(lib_call);
    if (!IL_Op(lib_call, 2))
        WalkError("LIB_CALLの2子がない。");
    if (IL_Kind(IL_Op(lib_call, 2)) != IL_ID)
        WalkError("LIB_CALLの2子がIDでない。");
    PE_ExpandId(IL_Op(lib_call, 2));
    // A true result means the string call has been dealt with completely, so none of the general
    // steps below may run on it.
    if (ExpandStringLibCall(lib_call))
        return;
    // The steps below go on with the node handed back. For an input/output routine its PARAM_LIST
    // has by now become an ARG_LIST with a single argument, and that is the list measured at the
    // end.
    lib_call = FortranIO_ExpandLibCall(lib_call);
    ExpandCallWithLongReturnValue(lib_call);
    PE_ExpandStringFuncCall(lib_call);
    if (PE_IsTargetPPC())
        PE_ExpandStructCall(lib_call);
    if (ILNode* list = IL_Op(lib_call, 1))
        if (IL_Kind(list) == IL_ARG_LIST)
            PE_RecordArgAreaNeed(list);
}

void PE_ExpandArgList(ILNode* arg_list)
{
    // Done before the loop fetches the first element, so the loop runs over the list as this step
    // leaves it.
    ExpandCharacterArgLengths(arg_list);
    EachElement(arg_list, [](ILNode* arg) {
        if (IL_Kind(arg) != IL_ARG)
            WalkError("ARG_LISTの可変子にARG以外のノードが出現。");
        PE_ExpandArg(arg);
    });
    PE_RecordArgAreaNeed(arg_list);
}

void PE_ExpandArg(ILNode* arg)
{
    if (!IL_Op(arg, 1)) {
        ExpandOmittedArgument(arg);
        return;
    }
    // Cleared right before this argument is walked and tested right after, so that a mark left by
    // an earlier argument does not force a temporary on this one.
    PE_RuntimeCallFlag = 0;
    PE_ExpandExp(IL_Op(arg, 1));
    if (PE_IsTargetPA())
        ExpandLongActualValueParam(arg);
    // The operand is read again because the steps above may have replaced it. Moving the value to
    // an automatic temporary takes the run-time call out of the argument list before the address
    // steps look at the argument.
    if (PE_RuntimeCallFlag && IL_Op(arg, 1))
        PE_AssignToTemp(IL_Op(arg, 1), CLASS_AUTO, PE_CHAIN_AUTO);
    ExpandActualAddressParamOfExp(arg);
    ExpandIntConstArg(arg);
}

void PE_ExpandParamList(ILNode* param_list)
{
    EachElement(param_list, [](ILNode* e) {
        // Parameters get none of the argument rewrites, only the expansion of their values. Lists
        // may be nested to any depth, and a parameter without a value is passed over.
        if (IL_Kind(e) == IL_PARAM)
            WalkIfPresent(IL_Op(e, 1));
        else if (IL_Kind(e) == IL_PARAM_LIST)
            PE_ExpandParamList(e);
        else
            WalkError("PARAMクラスでないノードが現われた。");
    });
}

void PE_ExpandAddress(ILNode* address)
{
    if (!IL_Op(address, 1))
        WalkError("ADDRESSの1子がない。");
    PE_ExpandName(IL_Op(address, 1));
    // Follows the expansion of the name, and reads the operand again, so that a constant whose
    // address is taken is given a location in its final form.
    EnsureConstLocationOfNode(IL_Op(address, 1));
}
