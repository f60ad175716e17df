/*
 * The outgoing-argument allocator.  A counter runs from the start of the
 * argument area; each stacked argument is aligned to its slot, placed, and the
 * counter moved past it.  On the PowerPC target offsets grow upwards from the
 * start; on the PA target the area grows downwards and offsets are negative.
 */
#include "Storage/storage_args.h"

#include <cstring>

#include "BackMain/back_exit.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Option/kx_option.h"

#define StorageError(text) LogicalError("Storage/location", __LINE__, 1, (text), nullptr)

static int64_t arg_counter = 0;

bool Storage_IsTargetPPC(void) { return opt_storage_target && std::strcmp(opt_storage_target, "PPC") == 0; }
bool Storage_IsTargetPA(void) { return opt_storage_target && std::strcmp(opt_storage_target, "PA") == 0; }

static int64_t AlignUp(int64_t value, int64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

void Location_BeginArgArea(int32_t start)
{
    if (Storage_IsTargetPPC())
        arg_counter = (int64_t)start + (opt_storage_mode64bit ? 48 : 0);
    else if (Storage_IsTargetPA())
        arg_counter = (int64_t)start + 32;
    else
        StorageError("ターゲットCPUが指定されていない");
}

int32_t Location_AllocArg(TypePair type, int32_t size, int32_t alignment)
{
    if (size < 0)
        StorageError("仮引数割り付け時のサイズが負。");
    if (alignment == 0)
        StorageError("仮引数の境界幅が0。");
    if (alignment < 0)
        StorageError("仮引数の境界幅が負。");
    if (Storage_IsTargetPPC()) {
        const int64_t slot = opt_storage_mode64bit ? 8 : 4;
        int64_t offset = AlignUp(arg_counter, slot);
        const bool narrow_integer = Attr_KindOfType(type) == ATTR_KIND_INTEGER && size < 8 &&
                                    !(type.TypeCode & (TYPECODE_IS_POINTER | TYPECODE_IS_STRUCTURE));
        if (opt_storage_mode64bit && narrow_integer)
            offset += 8 - size; /* at the end of its 8-byte slot */
        const int64_t next = AlignUp(offset + size, alignment);
        if (next > INT32_MAX)
            Back_FatalMessage(3204, nullptr);
        arg_counter = next;
        return (int32_t)offset;
    }
    if (Storage_IsTargetPA()) {
        const int64_t next = AlignUp(AlignUp(arg_counter, size <= 4 ? 4 : 8) + size, alignment);
        if (next > INT32_MAX)
            StorageError("スタックダミーロケーションがオーバーフローした。");
        arg_counter = next;
        return (int32_t)-next;
    }
    StorageError("ターゲットCPUが指定されていない");
}

int32_t Location_ArgAreaSize(void) { return (int32_t)arg_counter; }
