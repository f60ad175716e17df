/*
 * The location counters.  Each section kind has one counter, the first free
 * byte of its section; placing an object aligns the counter to the object's
 * boundary, takes that as the object's location and moves the counter past it.
 * Long data and bss are the exception: their objects are addressed through
 * their own names, so they get location 0 while the counter still measures the
 * section.  On the PowerPC target the frame grows upwards from the frame base;
 * on the PA target downwards, with negated offsets.  The frame counter can be
 * saved and restored around a nested allocation, and the function's
 * AutoAreaSize keeps the largest extent the frame ever reached.
 */
#include "Storage/location.h"

#include <cstring>
#include <initializer_list>

#include "BackMain/back_exit.h"
#include "BackMain/checked_arith.h"
#include "BackMain/commandline.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "Storage/array_base_commonning.h"

// A macro instead of a function, so that __LINE__ reports the line of the check that failed. The
// two macros differ in the third argument, 1 for a broken rule and 3 for a counter that
// overflowed.
#define LocError(text) LogicalError("Storage/Location", __LINE__, 1, (text), nullptr)
#define LocOverflow(text) LogicalError("Storage/Location", __LINE__, 3, (text), nullptr)

namespace {

// These counters are shared by all the routines below and keep their values until a reset, set or
// init call changes them. frameLocation is held as a positive distance on both targets; the PA
// branches negate it only in the value they return.
int32_t dataLocation, shortDataLocation, shortBssLocation, bssLocation, frameLocation;
int32_t floatLiteralLocation, intLiteralLocation, stringLiteralLocation, aggregateLiteralLocation;
int32_t extraLiteralLocation, taskLocalBssLocation;

constexpr int kFrameStackDepth = 2048;
int32_t frameStack[kFrameStackDepth];
int frameStackDepth;

/* Sums in 64 bits: a counter that passes 2^31 reads as negative, as it would
 * in the 32-bit arithmetic the overflow checks are written for. */
int32_t wrap(int64_t v) { return (int32_t)(uint32_t)(uint64_t)v; }

// Aligns the counter, takes that as the start and leaves the counter just behind the object. With
// the counter at 10, size 4 and boundary 8, the start is 16 and the counter becomes 20. The
// padding goes in front of the object, so the counter itself may end unaligned.
int32_t advance(int32_t* counter, int32_t size, uint32_t boundary, const char* overflow)
{
    // A negative size or zero boundary gives 0 and leaves the counter alone, without an error. The
    // literal and parameter routines refuse the same input with LocError.
    if (size < 0 || boundary == 0)
        return 0;
    const int32_t start = adjustLocation(*counter, boundary);
    *counter = wrap((int64_t)start + size);
    if (start < 0)
        LocOverflow(overflow);
    return start;
}

void record_extent()
{
    // The comparison is unsigned, so a frame counter that has wrapped to a negative value counts
    // as larger than any valid extent and is recorded too. Callers therefore record first and test
    // for overflow afterwards.
    FunctionRecord* f = Loc_CurrentDict();
    if (f && (uint32_t)frameLocation > (uint32_t)f->AutoAreaSize)
        f->AutoAreaSize = frameLocation;
}

bool is_aggregate(const DictSymbol* s) { return Sym_Is(s, TI_IS_STRUCT) || Sym_Is(s, TI_IS_UNION); }

// Null means that the kind has no literal pool. Loc_AllocConstant turns that into an error, while
// Loc_GetCounter answers 0 for it.
int32_t* pool_counter(int32_t kind)
{
    switch (kind) {
    case SK_FLOAT_LITERAL: return &floatLiteralLocation;
    case SK_INT_LITERAL: return &intLiteralLocation;
    case SK_STRING_LITERAL: return &stringLiteralLocation;
    case SK_AGGREGATE_LITERAL: return &aggregateLiteralLocation;
    case SK_VEC_INST: return &extraLiteralLocation;
    default: return nullptr;
    }
}

} // namespace

FunctionRecord* Loc_CurrentDict(void) { return current_function ? current_function : unit_root; }

[[noreturn]] void Storage_TargetError(const char* module, int line)
{
    LogicalError(module, line, 1, "ターゲットCPUが指定されていない", nullptr);
}

int32_t Storage_PointerSize(void) { return opt_back_mode64bit ? 8 : 4; }

// Replaces only the bits under the mask and keeps the other storage flags, which
// AllocateStorageToSymbol tests and changes separately.
void Sym_SetSectionKind(DictSymbol* s, int32_t kind)
{
    s->StorageFlags = (s->StorageFlags & ~(uint32_t)SYM_SECTION_KIND_MASK) | ((uint32_t)kind & SYM_SECTION_KIND_MASK);
}
// A constant keeps its section kind in the low five bits of CsymFlags. Loc_AllocConstantList and
// Loc_DropSmallIntConstantsAll read it to tell placed constants from new ones.
int32_t Csym_SectionKind(const Csym* c) { return (int32_t)(c->CsymFlags & 0x1Fu); }
void Csym_SetSectionKind(Csym* c, int32_t kind) { c->CsymFlags = (c->CsymFlags & ~0x1Fu) | ((uint32_t)kind & 0x1Fu); }

// Rounds up to the next multiple of boundary, which need not be a power of two. For 13 and 8 the
// remainder is 5, so 3 is added and the result is 16; for 16 the outer remainder turns the 8 into
// 0 and the value stays. Negative locations also round upwards: -13 becomes -8.
int32_t adjustLocation(int32_t location, uint32_t boundary)
{
    if (boundary == 0)
        LocError("adjustLocation:指定された境界幅が0。");
    // Both operands are widened to signed 64 bits, because mixing the signed location with the
    // unsigned boundary in 32 bits would turn a negative location into a large positive one.
    const int64_t b = boundary, loc = location;
    return wrap(loc + ((b - loc % b) % b));
}

// Sends a request to the routine that owns the counter for this kind. SK_NO_LOCATION and unknown
// kinds are errors here, so a symbol without storage must be sorted out before the call, as
// AllocateStorageToSymbol does.
int32_t Loc_AllocInSection(int32_t size, uint32_t boundary, int32_t kind)
{
    switch (kind) {
    case SK_DATA: return Loc_AdvanceData(size, boundary);
    case SK_SHORT_DATA: return Loc_AdvanceShortData(size, boundary);
    case SK_SHORT_BSS: return Loc_AdvanceShortBss(size, boundary);
    case SK_BSS: return Loc_AdvanceBss(size, boundary);
    case SK_STACK: return Loc_AllocStack(size, (int32_t)boundary);
    case SK_FLOAT_LITERAL: case SK_INT_LITERAL: case SK_STRING_LITERAL: case SK_AGGREGATE_LITERAL: case SK_VEC_INST:
        return Loc_AllocConstant(size, boundary, kind);
    case SK_TLOCAL_BSS: return Loc_AdvanceTaskLocalBss(size, boundary);
    default: LocError("引数sectionの値が異常。");
    }
}

int32_t Loc_AdvanceData(int32_t size, uint32_t boundary)
{
    advance(&dataLocation, size, boundary, "DATAサブスペースロケーションがオーバーフローした。");
    return 0;
}
int32_t Loc_AdvanceShortData(int32_t size, uint32_t boundary)
{
    return advance(&shortDataLocation, size, boundary, "SHORT_DATAサブスペースロケーションがオーバーフローした。");
}
int32_t Loc_AdvanceShortBss(int32_t size, uint32_t boundary)
{
    return advance(&shortBssLocation, size, boundary, "SHORT_BSSサブスペースロケーションがオーバーフローした。");
}
int32_t Loc_AdvanceBss(int32_t size, uint32_t boundary)
{
    advance(&bssLocation, size, boundary, "BSSサブスペースロケーションがオーバーフローした。");
    return 0;
}
int32_t Loc_AdvanceTaskLocalBss(int32_t size, uint32_t boundary)
{
    return advance(&taskLocalBssLocation, size, boundary, "TaskLocalBSSサブスペースロケーションがオーバーフローした。");
}

int32_t Loc_AllocConstant(int32_t size, uint32_t boundary, int32_t kind)
{
    if (boundary == 0)
        LocError("定数の境界幅が0。");
    if (size < 0)
        LocError("定数のサイズが負。");
    int32_t* counter = pool_counter(kind);
    if (!counter)
        LocError("SectionKindが異常。");
    const int32_t start = adjustLocation(*counter, boundary);
    *counter = wrap((int64_t)start + size);
    if (start < 0)
        Back_FatalMessage(3204, nullptr);
    // Only the value handed out for a float literal depends on the target; the counter moves alike
    // on both. On PA the first float literal, at counter 0, gets location -16, while the counter
    // still measures the pool from 0.
    if (kind != SK_FLOAT_LITERAL)
        return start;
    if (Storage_IsTargetPA())
        return start - 16;
    if (Storage_IsTargetPPC())
        return start;
    Storage_TargetError("Storage/Location", __LINE__);
}

int32_t Loc_StackBoundary(int32_t boundary)
{
    return Storage_IsTargetPPC() && boundary < 4 ? 4 : boundary;
}

// Places an object in the frame and records the new extent. A size of zero or less reserves
// nothing: the caller gets the aligned position, negated on PA, and the counter stays where it
// was.
int32_t Loc_AllocStack(int32_t size, int32_t boundary)
{
    if (boundary < 1)
        LocError("スタック割り付けの境界幅が不正。");
    if (Storage_IsTargetPPC()) {
        const uint32_t b = (uint32_t)Loc_StackBoundary(boundary);
        if (size <= 0)
            return adjustLocation(frameLocation, b);
        // The object starts at the aligned counter. With the frame at 50, size 6 and boundary 2,
        // the boundary is raised to 4, the start is 52 and the counter ends at 58.
        const int32_t start = adjustLocation(frameLocation, b);
        frameLocation = wrap((int64_t)start + size);
        record_extent();
        // The end is tested once more after alignment, since a counter just below 2^31 is still
        // positive but can wrap when it is rounded up: 0x7FFFFFFD on boundary 4 becomes negative.
        if (frameLocation < 0 || adjustLocation(frameLocation, b) < 0)
            Back_FatalMessage(3204, nullptr);
        return start;
    }
    if (Storage_IsTargetPA()) {
        if (size <= 0)
            return -adjustLocation(frameLocation, (uint32_t)boundary);
        // The size is added before aligning, the reverse of the PPC branch, because the object's
        // lowest address is the negated counter and it is that address which must be aligned. With
        // the frame at 32, size 6 and boundary 4, 38 rounds to 40 and the object starts at -40.
        frameLocation = adjustLocation(wrap((int64_t)frameLocation + size), (uint32_t)boundary);
        record_extent();
        if (frameLocation < 0)
            LocOverflow("スタックロケーションがオーバーフローした。");
        return -frameLocation;
    }
    Storage_TargetError("Storage/Location", __LINE__);
}

// Places a parameter in the frame. AutoAreaSize is not touched here, unlike in Loc_AllocStack; a
// later call that records the extent, such as Loc_AlignFrame4, takes in the space used.
int32_t Loc_AllocDummyStack(int32_t attribute_kind, int32_t size, uint32_t boundary)
{
    if (size < 0)
        LocError("仮引数割り付け時のサイズが負。");
    if (boundary == 0)
        LocError("仮引数の境界幅が0。");
    if (Storage_IsTargetPPC()) {
        // Parameters fill whole slots of 4 or 8 bytes, so the counter is rounded before and after.
        // On this target boundary is checked for zero but has no part in the placement.
        const uint32_t slot = opt_storage_mode64bit ? 8 : 4;
        frameLocation = adjustLocation(frameLocation, slot);
        int32_t result = frameLocation;
        // In 64-bit mode without the compatible layout, a 4-byte integer with the frame at 48 gets
        // 48 - 4 + 8 = 52. The counter is worked out from the slot's start, not from this result:
        // 48 + 4 rounds to 56.
        if (opt_storage_mode64bit && !opt_storage_compati_aix_stack_layout && attribute_kind == ATTR_KIND_INTEGER &&
            size < 8)
            result = result - size + 8; /* at the high-address end of its 8-byte slot */
        frameLocation = adjustLocation(wrap((int64_t)frameLocation + size), slot);
        if (frameLocation < 0)
            Back_FatalMessage(3204, nullptr);
        return result;
    }
    if (Storage_IsTargetPA()) {
        // The counter is first brought to a 4- or 8-byte slot chosen by size, then moved past the
        // parameter and aligned to its own boundary. With the frame at 36, size 8 and boundary 8
        // it goes to 40, then 48, and the result is -48.
        frameLocation = adjustLocation(frameLocation, size <= 4 ? 4u : 8u);
        frameLocation = adjustLocation(wrap((int64_t)frameLocation + size), boundary);
        if (frameLocation < 0)
            LocOverflow("スタックダミーロケーションがオーバーフローした。");
        return -frameLocation;
    }
    Storage_TargetError("Storage/Location", __LINE__);
}

// Begins a new frame behind the area kept free at its base: 48 bytes on 64-bit PPC, none on 32-bit
// PPC, 32 on PA.
void Loc_InitFrame(int32_t start)
{
    if (Storage_IsTargetPPC())
        frameLocation = opt_storage_mode64bit ? wrap((int64_t)start + 48) : start;
    else if (Storage_IsTargetPA())
        frameLocation = wrap((int64_t)start + 32);
    else
        Storage_TargetError("Storage/Location", __LINE__);
    // Assigned directly and not through record_extent, which can only raise the value: the extent
    // has to fall back to the start of the new frame. Saved frame counters are dropped as well, so
    // a push made before this call must not be popped after it.
    if (FunctionRecord* f = Loc_CurrentDict())
        f->AutoAreaSize = frameLocation;
    frameStackDepth = 0;
}

// Moves the counter by the same amounts as Loc_InitFrame, but on top of its present value and
// without recording the extent or dropping the saved counters.
void Loc_ReserveLinkArea(void)
{
    if (Storage_IsTargetPPC()) {
        if (opt_storage_mode64bit)
            frameLocation = wrap((int64_t)frameLocation + 48);
    } else if (Storage_IsTargetPA()) {
        frameLocation = wrap((int64_t)frameLocation + 32);
    } else {
        Storage_TargetError("Storage/Location", __LINE__);
    }
}

void Loc_PushFrame(void)
{
    if (frameStackDepth >= kFrameStackDepth)
        LocError("frameロケーションスタックオーバーフロー発生。");
    frameStack[frameStackDepth++] = frameLocation;
}

// Pops must pair with pushes, last in first out. Only the counter goes back: if it was saved at 64
// and nested objects took it to 96, it returns to 64, AutoAreaSize stays at 96 and later objects
// may reuse those 32 bytes.
void Loc_PopFrame(void)
{
    if (frameStackDepth <= 0)
        LocError("frameロケーションスタックアンダーフロー発生。");
    frameLocation = frameStack[--frameStackDepth];
}

// Moves the counter to the largest recorded extent, not to the frame's start, so that what is
// placed next lies beyond everything recorded so far, including space that Loc_PopFrame gave back.
void Loc_ResetFrame(void)
{
    if (FunctionRecord* f = Loc_CurrentDict())
        frameLocation = f->AutoAreaSize;
}

void Loc_AlignFrame4(void)
{
    frameLocation = adjustLocation(frameLocation, 4);
    record_extent();
}

int32_t Loc_GetFrame(void) { return frameLocation; }
int32_t Loc_GetTaskLocalBss(void) { return taskLocalBssLocation; }

int32_t Loc_GetCounter(int32_t kind)
{
    switch (kind) {
    case SK_DATA: return dataLocation;
    case SK_SHORT_DATA: return shortDataLocation;
    case SK_SHORT_BSS: return shortBssLocation;
    case SK_BSS: return bssLocation;
    case SK_STACK: return frameLocation;
    case SK_TLOCAL_BSS: return taskLocalBssLocation;
    default: {
        const int32_t* c = pool_counter(kind);
        return c ? *c : 0;
    }
    }
}

void Loc_ResetLiterals(void)
{
    floatLiteralLocation = intLiteralLocation = stringLiteralLocation = aggregateLiteralLocation = 0;
}
void Loc_ResetData(void) { dataLocation = 0; }
void Loc_ResetShortData(void) { shortDataLocation = 0; }
void Loc_ResetShortBss(void) { shortBssLocation = 0; }
void Loc_ResetBss(void) { bssLocation = 0; }
void Loc_ResetTaskLocalBss(void) { taskLocalBssLocation = 0; }

// Moves a counter to a value worked out elsewhere. Counters may only grow or stay, because a
// smaller value would hand out bytes that already belong to placed objects. dict matters only for
// SK_STACK.
void Loc_SetSectionLocation(int32_t value, FunctionRecord* dict, int32_t kind)
{
    static const struct {
        int32_t kind;
        int32_t* counter;
        const char* text;
    } counters[] = {
        {SK_DATA, &dataLocation, "dataLocationを縮小しようとした。"},
        {SK_SHORT_DATA, &shortDataLocation, "shortDataLocationを縮小しようとした。"},
        {SK_SHORT_BSS, &shortBssLocation, "shortBssLocationを縮小しようとした。"},
        {SK_BSS, &bssLocation, "bssLocationを縮小しようとした。"},
        {SK_FLOAT_LITERAL, &floatLiteralLocation, "floatLiteralLocationを縮小しようとした。"},
        {SK_INT_LITERAL, &intLiteralLocation, "intLiteralLocationを縮小しようとした。"},
        {SK_STRING_LITERAL, &stringLiteralLocation, "stringLiteralLocationを縮小しようとした。"},
        {SK_AGGREGATE_LITERAL, &aggregateLiteralLocation, "aggregateLiteralLocationを縮小しようとした。"},
        {SK_VEC_INST, &extraLiteralLocation, "extraLiteralLocationを縮小しようとした。"},
        {SK_TLOCAL_BSS, &taskLocalBssLocation, "taskLocalBssLocationを縮小しようとした。"},
    };
    for (const auto& c : counters)
        if (c.kind == kind) {
            if (value < *c.counter)
                LocError(c.text);
            *c.counter = value;
            return;
        }
    if (kind != SK_STACK)
        LocError("拡大するセクションの属性が異常。");
    // The frame may be enlarged only while its counter stands at the recorded extent. After a pop,
    // for instance, the counter lies below it and the call fails.
    if (!dict || frameLocation != dict->AutoAreaSize)
        LocError("自動変数より下にデータが割り付けられている。");
    // The value is rounded to a word, and counter and extent are set together so that they stay
    // equal: 70 becomes 72 in both.
    const int32_t v = adjustLocation(value, 4);
    if (v < frameLocation)
        LocError("frameLocationを縮小しようとした。");
    frameLocation = dict->AutoAreaSize = v;
}

// External and common definitions count only on PA. On PPC AllocateStorageToSymbol gives them
// location 0 and SK_NO_LOCATION, and no counter moves for them.
bool Loc_NeedsStorage(const DictSymbol* s)
{
    const int32_t c = Sym_Class(s);
    if (Storage_IsTargetPA())
        return c == CLASS_EXTERN_DEF || c == CLASS_STATIC || c == CLASS_AUTO || c == CLASS_REGISTER ||
               c == CLASS_COMMON_DEF;
    if (Storage_IsTargetPPC())
        return c == CLASS_STATIC || c == CLASS_AUTO || c == CLASS_REGISTER;
    Storage_TargetError("Storage/Location", __LINE__);
}

bool Loc_SameMemberLayout(const ArrayDict* a, const ArrayDict* b)
{
    if (!a || !b)
        return false;
    if (a == b)
        return true;
    // Only the low two bits of the shape's Flags take part; shapes that differ in other bits can
    // still match. The dimensions must agree in every field compared below.
    if (a->NumOfDims != b->NumOfDims || (a->Flags & 3) != (b->Flags & 3))
        return false;
    for (int32_t d = 0; d < a->NumOfDims; ++d) {
        const ArrayDimension& x = a->Dims[d];
        const ArrayDimension& y = b->Dims[d];
        if (x.Flags != y.Flags || x.Multiplier != y.Multiplier || x.UpperBound != y.UpperBound ||
            x.LowerBound != y.LowerBound || x.ExtentSize != y.ExtentSize)
            return false;
    }
    return true;
}

// Tells whether the symbol's Location is that of the object itself. An automatic parameter not
// passed by value does not qualify, so Loc_PassLocationToMembers leaves its members alone. The
// register class is accepted before the parameter test, so it holds for parameters too.
bool Loc_HasOwnStorage(const DictSymbol* s)
{
    const int32_t c = Sym_Class(s);
    if (c == CLASS_STATIC || c == CLASS_REGISTER)
        return true;
    if (c != CLASS_AUTO)
        return false;
    if (Sym_Kind(s) != KIND_PARAMETER)
        return true;
    return (s->SymbolFlags & SF_IS_PASSED_BY_VALUE) != 0;
}

void AllocateStorageToSymbol(DictSymbol* s, int32_t kind)
{
    // A parameter gets space here only when it is not passed by value and has a base symbol marked
    // in its flags. The space is sized for the base symbol, and both symbols share its location
    // and section kind. For other parameters the two flags are cleared and Location stays as it
    // was.
    if (Sym_Kind(s) == KIND_PARAMETER) {
        DictSymbol* home = s->BaseSymbol;
        if (!(s->SymbolFlags & SF_IS_PASSED_BY_VALUE) && home && (s->StorageFlags & SYM_HAS_BASE_SYMBOL)) {
            const int32_t loc = Loc_AllocInSection(home->ByteOrBitSize, home->Boundary, kind);
            home->Location = s->Location = loc;
            Sym_SetSectionKind(home, kind);
            Sym_SetSectionKind(s, kind);
            s->StorageFlags |= SYM_HAS_BASE_SYMBOL | SYM_HAS_COMMON_BASE_IN_CURRENT_FRAME;
        } else {
            s->StorageFlags &= ~(uint32_t)(SYM_HAS_BASE_SYMBOL | SYM_HAS_COMMON_BASE_IN_CURRENT_FRAME);
        }
        return;
    }
    // This flag is tested but not set here. Until something else sets it, a second call for the
    // same symbol takes space a second time.
    if (s->StorageFlags & SYM_IS_ALLOCATED)
        return;
    int32_t location;
    if (!Loc_NeedsStorage(s)) {
        location = 0;
        kind = SK_NO_LOCATION;
    } else if (s == Base_GetGroupHead()) {
        location = Loc_AllocInSection(Base_GetSize(s), Base_GetGroupBoundary(), kind);
    } else if (Loc_HasCommonBase(s)) {
        // The group's head must have been placed already, since the others are found from its
        // location. With a PPC stack head at 64, an offset of 8 and a size of 4, the symbol lies
        // at 72 and the counter is set to 76. The counter is assigned, not advanced, so members
        // have to come in order of rising offset.
        DictSymbol* head = Base_GetGroupHead();
        if (!head)
            LocError("ベース共通化されたシンボルの先頭がない");
        location = wrap((int64_t)head->Location + Base_GetOffset(s));
        s->ByteOrBitSize = Base_GetSize(s);
        const int32_t end = wrap((int64_t)location + s->ByteOrBitSize);
        switch (kind) {
        case SK_DATA: dataLocation = end; break;
        case SK_BSS: bssLocation = end; break;
        case SK_STACK:
            frameLocation = end;
            record_extent();
            break;
        default: LocError("ベース共通化されたシンボルの種別が不正");
        }
    } else {
        // Large arrays in bss or on the stack are lengthened; a minimum size of 0 or less turns
        // this off. With a minimum of 1024 and a padding of 64, an array of 2048 bytes becomes
        // 2112 and one of 512 is unchanged. The symbol's own size is changed, so later readers see
        // the padded length.
        const int32_t padding = opt_storage_min_array_size_to_pad > 0 ? opt_storage_array_padding_size : 0;
        if ((kind == SK_BSS || kind == SK_STACK) && Sym_Is(s, TI_IS_ARRAY) &&
            opt_storage_min_array_size_to_pad <= s->ByteOrBitSize && padding != 0)
            s->ByteOrBitSize = wrap((int64_t)s->ByteOrBitSize + padding);
        // The frame counter does not move in this case. The symbol is still marked SK_STACK below,
        // so the marker value in Location is what shows that it has no slot.
        if (opt_back_is_optimize && opt_storage_kx_autolocation && kind == SK_STACK)
            location = LOC_NO_FRAME_SLOT;
        else
            location = Loc_AllocInSection(s->ByteOrBitSize, s->Boundary, kind);
    }
    s->Location = location;
    Sym_SetSectionKind(s, kind);
}

namespace {
/* Members hold their offsets inside the aggregate until it is placed; nested
 * aggregates pass their own new location on. */
/* The unit gives a nested member its offset in the outermost aggregate (the
 * y of s.inner.y counts inner's offset already), so every level adds the
 * outermost aggregate's location, once. */
void pass_to_members(const DictSymbol* a, int32_t base, int32_t kind)
{
    const bool is_struct = Sym_Is(a, TI_IS_STRUCT);
    for (DictSymbol* m = a->MemberList; m; m = m->Next) {
        // Each member must carry the flag that matches its parent and not the other one: in a
        // struct the struct-member flag set and the union-member flag clear, in a union the
        // reverse.
        if (Sym_Is(m, TI_IS_STRUCT_MEMBER) != is_struct || Sym_Is(m, TI_IS_UNION_MEMBER) == is_struct)
            LocError("メンバの構造体・共用体フラグが親と一致しない。");
        // The offset is overwritten by the sum, so an aggregate may go through here only once; a
        // second pass would add the base again. For a struct at 100, a member at offset 4 moves to
        // 104. Members of a nested array of aggregates are not entered and keep their offsets.
        m->Location = wrap((int64_t)m->Location + base);
        Sym_SetSectionKind(m, kind);
        if (is_aggregate(m) && !Sym_Is(m, TI_IS_ARRAY))
            pass_to_members(m, base, kind);
    }
}
} // namespace

void Loc_PassLocationToMembers(DictSymbol* a)
{
    if (!Loc_HasOwnStorage(a) || !is_aggregate(a) || Sym_Is(a, TI_IS_ARRAY))
        return;
    // The aggregate's own section kind shows that it was placed, so AllocateStorageToSymbol has to
    // run first. A data aggregate at location 0 leaves its members' offsets as they are and gives
    // them just the section kind.
    const int32_t kind = Sym_SectionKind(a);
    switch (kind) {
    case SK_DATA: case SK_SHORT_DATA: case SK_SHORT_BSS: case SK_BSS: case SK_STACK: case SK_AGGREGATE_LITERAL:
    case SK_TLOCAL_BSS: break;
    default: LocError("構造体が割り付けられる前にメンバを割り付けようとした。");
    }
    pass_to_members(a, a->Location, kind);
}

void Loc_PassLocationToMembersChain(DictSymbol* first)
{
    for (DictSymbol* s = first; s; s = s->Next)
        Loc_PassLocationToMembers(s);
}

// Rewrites each bit field as an aligned byte location plus a bit offset from there, going through
// nested aggregates first. The bit addressed, 8 * Location + BitOffset, stays the same as long as
// the offset fits below 256.
void Loc_AllocMembers(DictSymbol* a)
{
    if (!is_aggregate(a))
        return;
    for (DictSymbol* m = a->MemberList; m; m = m->Next) {
        if (is_aggregate(m) && Sym_Kind(m) != KIND_FUNCTION)
            Loc_AllocMembers(m);
        if (!Sym_Is(m, TI_IS_BIT_FIELD))
            continue;
        if (!Sym_Is(m, TI_IS_STRUCT_MEMBER) && !Sym_Is(m, TI_IS_UNION_MEMBER))
            LocError("ビットフィールドが構造体のメンバでない。");
        if (m->Boundary == 0)
            LocError("ビットフィールドの境界幅が0。");
        // With Location 6, Boundary 4 and BitOffset 3, the base is 4 and the offset 8 * 2 + 3 =
        // 19. Division truncates towards zero, so a negative frame location needs the extra step
        // down: -6 has to give -8, not -4.
        const int64_t b = m->Boundary, L = m->Location;
        int64_t q = L / b;
        if (L % b != 0 && L < 0)
            --q; /* floor */
        int64_t base = q * b;
        int32_t offset = (int32_t)((8 * (L - base) + m->BitOffset) % 256);
        const int32_t p = m->FixedBitPosition;
        // FixedBitPosition decides when the two disagree, and the base moves by whole bytes to
        // make up for it. If it is 3 in the example above, d is -16, the base goes from 4 to 6 and
        // the offset becomes 3. A difference that is not a multiple of 8 cannot be expressed in
        // bytes and is an error.
        if (offset != p) {
            const int32_t d = p - offset;
            if (d % 8 != 0)
                LocError("ビットオフセット不正。");
            base -= d / 8;
            offset = p;
        }
        m->Location = wrap(base);
        m->BitOffset = (uint8_t)offset;
    }
}

void Loc_AllocMembersChain(DictSymbol* first)
{
    for (DictSymbol* s = first; s; s = s->Next)
        Loc_AllocMembers(s);
}

// The boundary depends on the target, on the attribute code and, for some codes, on options. Code
// 7 follows the pointer size on PPC. A code without a case ends in an error, so a new one must be
// added here before such constants can be placed.
uint32_t Loc_ConstBoundary(const Csym* c)
{
    const bool ppc = Storage_IsTargetPPC();
    if (!ppc && !Storage_IsTargetPA())
        Storage_TargetError("Storage/Location", __LINE__);
    if (Csym_Kind(c) == CSYM_AGGREGATE_LITERAL)
        return ppc ? 4 : 8;
    switch (Csym_AttrCode(c)) {
    case 0: case 1: case 2: return 1;
    case 3: case 4: case 19: return 2;
    case 5: case 6: return 4;
    case 7: return ppc ? (uint32_t)Storage_PointerSize() : 4;
    case 8: case 17: case 18: case 22: return ppc ? 4 : (opt_storage_doubleWordBoundaryForInt8 ? 8 : 4);
    case 9: case 12: return 4;
    case 10: return ppc ? (opt_storage_quad_word_boundary_for_double ? 16 : 8) : 8;
    case 11: case 13: case 14: return ppc ? 16 : 8;
    case 15: case 16: return ppc ? 4 : 8;
    case 20: case 21: case 23: return 4;
    default: LocError("Csymbol辞書中のAttributeの値が異常。");
    }
}

void Loc_AllocConstantList(Csym* first, int32_t kind)
{
    // The walk stops at the first constant already in this section, so new constants must stand in
    // front of the placed ones. In a chain of two new constants followed by a placed one, the two
    // get locations and the rest is not visited again.
    for (Csym* c = first; c && Csym_SectionKind(c) != kind; c = c->Next) {
        c->Location = Loc_AllocConstant(c->ByteSize, Loc_ConstBoundary(c), kind);
        Csym_SetSectionKind(c, kind);
    }
}

void Loc_AllocAllConstants(void)
{
    UnitDict* u = Dict_CurrentUnit;
    if (!u)
        return;
    Loc_AllocConstantList(u->float_csym_chain, SK_FLOAT_LITERAL);
    // Small integers leave the chain before the integer pool is laid out, so they take no room in
    // it. With debug information they stay and are placed like the others.
    if (!CmdLine_DebugInfo)
        Loc_DropSmallIntConstants();
    Loc_AllocConstantList(u->int_csym_chain, SK_INT_LITERAL);
    Loc_AllocConstantList(u->string_csym_chain, SK_STRING_LITERAL);
    Loc_AllocConstantList(u->aggregate_csym_chain, SK_AGGREGATE_LITERAL);
    Loc_AllocConstantList(u->extra_csym_chain, SK_VEC_INST);
}

namespace {
// Clears the link of a constant taken off the integer chain, so the caller must have read Next
// before. The constant moves in the hash only if its type and size qualify and both key calls
// succeed. Both callers pass at most 5 - 1 = 4 bytes, so the size 8 does not come from them.
void rehash_dropped(Csym* c)
{
    c->Next = nullptr;
    const int32_t type = Csym_Type(c);
    uint32_t key[2];
    if (type != ATTR_KIND_FIXED && type != ATTR_KIND_ACCUM && (c->ByteSize == 4 || c->ByteSize == 8) &&
        Dict_CsymHashKey(c, key) && Dict_CsymHashKeyAlt(c, key))
        Dict_MoveCsymHash(c);
}
} // namespace

void Loc_DropSmallIntConstants(void)
{
    UnitDict* u = Dict_CurrentUnit;
    if (!u)
        return;
    Csym* kept = nullptr;
    for (Csym* c = u->int_csym_chain; c;) {
        Csym* next = c->Next;
        // Kept constants are pushed on the front, which reverses their order: a chain of 8, 4 and
        // 16 bytes ends up as 16, 8.
        if (c->ByteSize > 4) {
            c->Next = kept;
            kept = c;
        } else {
            rehash_dropped(c);
        }
        c = next;
    }
    u->int_csym_chain = kept;
}

void Loc_DropSmallIntConstantsAll(void)
{
    UnitDict* u = Dict_CurrentUnit;
    if (!u)
        return;
    // The chain from the first constant with a section kind onwards is kept whole, small ones
    // included, since those already have locations. Only the new ones in front are filtered, and
    // the survivors are put back before that tail, where Loc_AllocConstantList looks for them.
    Csym* settled = u->int_csym_chain;
    while (settled && Csym_SectionKind(settled) == SK_NO_LOCATION)
        settled = settled->Next;
    Csym* head = settled;
    for (Csym* c = u->int_csym_chain; c != settled;) {
        Csym* next = c->Next;
        if (c->ByteSize >= 5) {
            c->Next = head;
            head = c;
        } else {
            rehash_dropped(c);
        }
        c = next;
    }
    u->int_csym_chain = head;
}

// An integer of up to 4 bytes answers 0; an 8-byte integer, or a constant of another type at any
// size, answers 1.
int Loc_NeedsLiteral(const Csym* c) { return (Csym_Type(c) == ATTR_KIND_INTEGER && c->ByteSize <= 4) ? 0 : 1; }

namespace {
int compare_location(const void* a, const void* b)
{
    const Csym* x = *static_cast<Csym* const*>(a);
    const Csym* y = *static_cast<Csym* const*>(b);
    // Compared instead of subtracted, because the difference of two distant 32-bit locations can
    // overflow. Size decides between constants at the same location.
    if (x->Location != y->Location)
        return x->Location < y->Location ? -1 : 1;
    if (x->ByteSize != y->ByteSize)
        return x->ByteSize < y->ByteSize ? -1 : 1;
    return 0;
}

void sort_list(Csym** head)
{
    int32_t n = 0;
    for (Csym* c = *head; c; c = c->Next)
        ++n;
    if (n < 2)
        return;
    // The links are copied to a temporary array before any is changed. After sorting, the last
    // constant's Next must be cleared, as it may still point into the middle of the list. The new
    // head is read before the section holding the array is deleted.
    MemSection* section = nullptr;
    CreateMemSection(&section, "&sectionp");
    auto** array = static_cast<Csym**>(AllocSectionMemArray(section, n, (int32_t)sizeof(Csym*)));
    int32_t i = 0;
    for (Csym* c = *head; c; c = c->Next)
        array[i++] = c;
    QuickSort(array, (size_t)n, sizeof(Csym*), compare_location);
    for (i = 0; i + 1 < n; ++i)
        array[i]->Next = array[i + 1];
    array[n - 1]->Next = nullptr;
    *head = array[0];
    DeleteMemSection(section);
}
} // namespace

void Loc_SortConstantLists(void)
{
    UnitDict* u = Dict_CurrentUnit;
    if (!u)
        return;
    // The bit constant chain is sorted too, although Loc_AllocAllConstants gives it no locations.
    for (Csym** list : {&u->int_csym_chain, &u->float_csym_chain, &u->string_csym_chain, &u->bit_csym_chain,
                        &u->aggregate_csym_chain, &u->extra_csym_chain})
        sort_list(list);
}

// Relinks the chain without symbol and returns the new head, which is null if symbol was the only
// entry. A symbol that is not in the chain leaves it as it was. symbol itself must not be null.
DictSymbol* Loc_RemoveFromChain(DictSymbol* symbol, DictSymbol* first)
{
    DictSymbol* head = nullptr;
    DictSymbol* tail = nullptr;
    for (DictSymbol* s = first; s; s = s->Next) {
        if (s == symbol)
            continue;
        if (tail)
            tail->Next = s;
        else
            head = s;
        tail = s;
    }
    /* a removed last symbol: the kept one before it ends the chain; the removed
     * symbol keeps its own link */
    if (tail && tail->Next == symbol)
        tail->Next = symbol->Next;
    return head;
}
