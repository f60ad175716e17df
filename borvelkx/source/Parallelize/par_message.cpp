/*
 * Message catalogue of the parallelizer.
 */
#include "Parallelize/par_message.h"

#include "BackMain/logical_error.h"
#include "Parallelize/par_records.h"

// Turns message, question and directive numbers into fixed text, and variable classes and
// statement kinds into short names. Numbers start at 1: an accessor has CheckNumber test the range
// against its table's count, then reads the entry at number - 1, and for bilingual tables Pick
// chooses the language. The strings come back as stored, with their %s conversions still open, so
// filling them in is up to the caller. They are literals with static lifetime and must not be
// freed or changed.
static const char kSource[] = "Parallelize/parallel_log";

// One text in both languages. The two must hold the same conversions in the same order, because
// the caller supplies its arguments without regard to the language picked.
struct Text {
    const char* english;
    const char* japanese;
};

// The position is the message number less one: number 9 reads index 8, "pipeline-parallelized.".
// Inserting or moving an entry renumbers those after it, so the numbers used by callers must move
// along. The count fixes the array size: an extra entry does not compile, but a missing one leaves
// null pointers at the end that CheckNumber lets through.
static const Text kMessages[PAR_MESSAGE_COUNT] = {
    {"parallelized.", "並列実行します。"},
    {"partially parallelized.", "部分的に並列実行します。"},
    {"serially executed on single processor.", "単一のプロセッサで逐次実行します。"},
    {"serially executed on all processors.", "全てのプロセッサで逐次実行します。"},
    {"forcibly parallelized according to parallel directive.", "PARALLEL指示により強制並列実行します。"},
    {"serially executed on single processor according to no parallel directive.",
     "NOPARALLEL指示により単一のプロセッサで逐次実行します。"},
    {"serially executed on all processors according to no parallel directive.",
     "NOPARALLEL指示により全てのプロセッサで逐次実行します。"},
    {"parallelized after loop coalescing.", "一重化後並列実行します。"},
    {"pipeline-parallelized.", "パイプライン並列化により並列実行します。"},
    {"synchronized by barrier at the entry of loop.", "ループ実行前にバリア同期を行います。"},
    {"synchronized by barrier at the exit of loop.", "ループ実行後バリア同期を行います。"},
    {"the variable or array is applied to TLOCAL transformation(name = %s).",
     "変数/配列に対しTLOCAL化を行います（name = %s）。"},
    {"the initial value is set for the variable or array subject to TLOCAL transformation(name = %s).",
     "TLOCAL化する変数/配列に対し初期値設定を行います（name = %s）。"},
    {"the final value is set for the variable or array subject to TLOCAL transformation(name = %s).",
     "TLOCAL化する変数/配列に対し終値保証を行います（name = %s）。"},
    {"applied to Reduction(%s) transformation.", "リダクション計算（%s）の並列化変換を適用しています。"},
    {"not parallelized due to ineffective parallelization.", "並列化の効果が小さいため並列化を行いません。"},
    {"not parallelized because it contains parallel-sections or contained in a parallel-section.",
     "PARALLEL_SECTIONSを含むか、または、PARALLEL_SECTIONSに含まれるため並列化を行いません。"},
    {"not parallelized because it contains unknown dependencies of the loop control variable.",
     "ループ制御変数の依存関係の解析が出来ないため並列化を行いません。"},
    {"not parallelized due to a branch out of the loop.", "ループの中から外への分岐があるため並列化を行いません。"},
    {"not parallelized because the variable can not be optimized(name = %s).",
     "最適化対象外の変数があるため並列化を行いません（name = %s）。"},
    {"not parallelized because it contains an unparallelizable statement.",
     "ループ中に並列化対象外の文が存在するため並列化を行いません。"},
    {"not parallelized because it contains data dependencies spanning the loop iteration(name = %s).",
     "ループ繰り返しにまたがる依存関係が存在するため並列化を行いません（name = %s）。"},
    {"not parallelized because it contains unknown data dependencies(name = %s).",
     "ループ中の依存関係が不明のため並列化を行いません（name = %s）。"},
    {"the array is not applied to Reduction(%s) transformation because its size is unknown.",
     "リダクション計算（%s）を行う配列の大きさが不明のため並列化を行いません。"},
    {"not parallelized because the array in which elements are redefined at each iteration is of unknown "
     "size(name = %s).",
     "ループ繰り返しごとに同一要素を定義する配列の大きさが不明のため並列化を行いません（name = %s）。"},
    {"the array specified in a TLOCAL directive is not transformed to TLOCAL because its size is unknown(name = "
     "%s).",
     "TLOCAL化指示で指定された配列の大きさが不明のためTLOCAL化を行いません（name = %s）。"},
    {"the variable or array specified in a TLOCAL directive is not transformed to TLOCAL because it is not "
     "suitable to TLOCAL transformation(name = %s).",
     "TLOCAL化指示で指定された変数/配列はTLOCAL化対象外のためTLOCAL化を行いません（name = %s）。"},
    {"the array specified in a REDUCTION directive is not transformed to REDUCTION because its size is "
     "unknown(name = %s).",
     "リダクション指示で指定された配列の大きさが不明のため並列化を行いません（name = %s）。"},
    {"the variable or array specified in a REDUCTION directive is not transformed to REDUCTION because it is "
     "not suitable to REDUCTION transformation(name = %s).",
     "リダクション指示で指定された配列はリダクション対象外のため並列化を行いません（name = %s）。"},
    {"not parallelized because it contains unknown dependencies of the variable specified in a PRIND "
     "directive(name = %s).",
     "PRID指示で指定された変数の依存関係が解析出来ないため並列化を行いません（name = %s)。"},
};

// The first two questions take no argument, and the other five take two strings, written side by
// side with nothing between them. A caller therefore has to know from the number whether arguments
// are needed.
static const Text kQuestions[PAR_QUESTION_COUNT] = {
    {"performance may be lower; nevertheless parallelize ?",
     "並列化により実行性能が劣化する可能性がありますが並列化を行ないますか？"},
    {"do subroutines or functions in the loop contain data dependencies spanning the loop iteration ?",
     "本ループ内の手続き呼び出しまたは関数にはループ繰り返しにまたがる依存関係はありますか？"},
    {"dose %s%s have data dependencies spanning the loop iteration ?",
     "%s%sにはループ繰り返しにまたがる依存関係がありますか？"},
    {"are the same elements of %s%s redefined at each iteration ?",
     "%s%sはループ繰り返しごとに同一要素を定義していますか？"},
    {"may the value of %s%s used in this loop be defined before execution of this loop ?",
     "%s%sの本ループ以前に定義された値を本ループ内で使用することがありますか？"},
    {"may the value of %s%s defined in this loop be used after execution of this loop ?",
     "%s%sの本ループ内で定義される値は本ループ以降で使用されることがありますか？"},
    {"do you know the size of %s%s used in this loop ?", "%s%sの本ループで使用される寸法はわかりますか？"},
};

// Directives are source syntax and have one form for both languages. The number of %s varies:
// number 1 has none, number 3, "POPTION INDEP(%s)", has one, and the last entry has two, the
// directive word and then the name. Words such as dimension_declarator or loop_length are literal
// text and are not filled in.
static const char* const kDirectives[PAR_DIRECTIVE_COUNT] = {
    "POPTION PARALLEL",
    "POPTION NOPARALLEL",
    "POPTION INDEP(%s)",
    "POPTION TLOCAL(%s)",
    "POPTION TLOCAL(%s[(dimension_declarator)])",
    "POPTION NOTLOCAL(%s)",
    "POPTION INIT(%s)",
    "POPTION INIT(%s[(dimension_declarator)])",
    "POPTION NOINIT(%s)",
    "POPTION LASFV(%s)",
    "POPTION LASFV(%s[(dimension_declarator)])",
    "POPTION NOFVAL(%s)",
    "POPTION PSUM|PROC|ALL|ANY|MAX|MIN(%s)",
    "POPTION PSUM|PROC|ALL|ANY|MAX|MIN(%s([dimension_declarator]))",
    "POPTION PRIND(%s)",
    "POPTION LOOP(loop_length)",
    "POPTION CYCLIC(block_size)",
    "POPTION IF(condition)",
    "POPTION COALESCING(nest_num)",
    "POPTION BARRIER(ENTRY)",
    "POPTION BARRIER(EXIT)",
    "POPTION BARRIER",
    "POPTION NOBARRIER",
    "POPTION TLOCAL(%s(dimension_declarator))",
    "POPTION %s(%s(dimension_declarator))",
};

// None of these texts holds a conversion, so they can be shown as they stand. They are numbered
// separately from kMessages: 1 is "pseudo-vectorized." here and "parallelized." there.
static const Text kPvMessages[PAR_PV_MESSAGE_COUNT] = {
    {"pseudo-vectorized.", "擬似ベクトル化します。"},
    {"partially pseudo-vectorized.", "部分的に擬似ベクトル化します。"},
    {"not pseudo-vectorized due to an unvectorizable statement.",
     "擬似ベクトル化対象外の文があるため擬似ベクトル化しません。"},
    {"not pseudo-vectorized due to a subroutine or function.",
     "手続き呼び出しまたは関数があるため擬似ベクトル化しません。"},
    {"not pseudo-vectorized because NOVEC directive is specified.", "NOVEC指示があるため擬似ベクトル化しません。"},
    {"not pseudo-vectorized because structure of control flow is complicated.",
     "ループの制御構造が擬似ベクトル化に適していないため擬似ベクトル化しません。"},
    {"not pseudo-vectorized because no array data for pseudo-vectorize exists.",
     "ループ内の変数、配列データ、または演算の数が多すぎるため擬似ベクトル化しません。"},
    {"not pseudo-vectorized due to ineffective vectorization.", "性能向上が見込めないため擬似ベクトル化しません。"},
    {"not pseudo-vectorized because compiler could not schedule instructions for pseudo-vectorize.",
     "コンパイラによる擬似ベクトル化向け命令配置ができないため擬似ベクトル化しません。"},
};

// With its single entry, 1 is the one number that yields a text.
static const Text kPvQuestions[PAR_PV_QUESTION_COUNT] = {
    {"performance may be lower; nevertheless pseudo-vectorize ?",
     "擬似ベクトル化により実行性能が劣化する可能性がありますが擬似ベクトル化を行ないますか？"},
};

// Numbers run from left to right and on into the next row, so number 5 is "VOPTION PVFUNC". The
// word variable in the third entry is literal, unlike the %s used in kDirectives.
static const char* const kPvDirectives[PAR_PV_DIRECTIVE_COUNT] = {
    "VOPTION VEC",        "VOPTION NOVEC",     "VOPTION INDEP(variable)", "VOPTION LOOP(loop_length)",
    "VOPTION PVFUNC",     "VOPTION NOPVFUNC",  "VOPTION PVMERGE",         "VOPTION NOPVMERGE",
    "VOPTION SPECULATIVE", "VOPTION NOSPECULATIVE",
};

// The line comes from the accessor through __LINE__, so the error points to the table that was
// asked and not to this shared check.
static void CheckNumber(int32_t number, int32_t count, int line)
{
    // Both ends are tested because the accessors subtract 1 and index straight away: 0 would read
    // before the table, and count + 1 would read past its end.
    if (number < 1 || number > count)
        LogicalError(kSource, line, 1, "メッセージ番号がおかしい", nullptr);
}

static const char* Pick(const Text& t, bool japanese) { return japanese ? t.japanese : t.english; }

const char* Par_MessageText(int32_t number, bool japanese)
{
    // The check has to come before the lookup, and the count must be that of the same table, as
    // the tables differ in length.
    CheckNumber(number, PAR_MESSAGE_COUNT, __LINE__);
    return Pick(kMessages[number - 1], japanese);
}

const char* Par_QuestionText(int32_t number, bool japanese)
{
    CheckNumber(number, PAR_QUESTION_COUNT, __LINE__);
    return Pick(kQuestions[number - 1], japanese);
}

// Takes no language argument, since the directive text is the same in either.
const char* Par_DirectiveText(int32_t number)
{
    CheckNumber(number, PAR_DIRECTIVE_COUNT, __LINE__);
    return kDirectives[number - 1];
}

// The pseudo-vectorizer's numbers are checked against their own count, so a number valid for
// Par_MessageText may be rejected here.
const char* Par_PvMessageText(int32_t number, bool japanese)
{
    CheckNumber(number, PAR_PV_MESSAGE_COUNT, __LINE__);
    return Pick(kPvMessages[number - 1], japanese);
}

const char* Par_PvQuestionText(int32_t number, bool japanese)
{
    CheckNumber(number, PAR_PV_QUESTION_COUNT, __LINE__);
    return Pick(kPvQuestions[number - 1], japanese);
}

const char* Par_PvDirectiveText(int32_t number)
{
    CheckNumber(number, PAR_PV_DIRECTIVE_COUNT, __LINE__);
    return kPvDirectives[number - 1];
}

// Several classes share one name: induction and max-min-location variables are reported as
// PRIVATE, and the absolute-value kinds as plain MAX or MIN. The name therefore cannot be turned
// back into the class. The sum is PSUM here, the word used in the directive texts, whereas the
// log's reduction_word writes SUM.
const char* Par_VarTypeName(int32_t type)
{
    switch (type) {
    case SHARED: return "SHARED";
    case PRIVATE: case INDUCTION: case REDUCTION_MAX_MIN_LOC: return "PRIVATE";
    case REDUCTION_SUM: return "PSUM";
    case REDUCTION_PRODUCT: return "PRODUCT";
    case REDUCTION_ALL: return "ALL";
    case REDUCTION_ANY: return "ANY";
    case REDUCTION_MAX: case REDUCTION_ABS_MAX: return "MAX";
    case REDUCTION_MIN: case REDUCTION_ABS_MIN: return "MIN";
    // An unknown class is named like a serial one and raises no error, unlike a bad message
    // number.
    default: return "SERIAL";
    }
}

// Compares the whole value and does not test bits, so a kind that combines two of the constants is
// named OTHER.
const char* Par_StmtKindName(uint32_t kind)
{
    switch (kind) {
    case PAR_STMT_CALL: return "CALL";
    case PAR_STMT_LIB_CALL: return "LIB_CALL";
    case PAR_STMT_ASSIGNED_GOTO: return "ASSIGNED_GOTO";
    case PAR_STMT_RETURN: return "RETURN";
    default: return "OTHER";
    }
}
