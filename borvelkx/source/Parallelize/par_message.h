/*
 * The texts of the parallelizer's optimization messages, its questions and
 * directive suggestions (English and Japanese), and the words that fill them.
 */
#ifndef BORVELKX_PARALLELIZE_PAR_MESSAGE_H
#define BORVELKX_PARALLELIZE_PAR_MESSAGE_H

#include <cstdint>

enum { PAR_MESSAGE_COUNT = 30, PAR_QUESTION_COUNT = 7, PAR_DIRECTIVE_COUNT = 25 };
enum { PAR_PV_MESSAGE_COUNT = 9, PAR_PV_QUESTION_COUNT = 1, PAR_PV_DIRECTIVE_COUNT = 10 };

/* Texts by number from 1; a number outside the table is an internal error. */
const char* Par_MessageText(int32_t number, bool japanese);
const char* Par_QuestionText(int32_t number, bool japanese);
const char* Par_DirectiveText(int32_t number);
const char* Par_PvMessageText(int32_t number, bool japanese);
const char* Par_PvQuestionText(int32_t number, bool japanese);
const char* Par_PvDirectiveText(int32_t number);

/* The directive word of a variable class ("SHARED", "PRIVATE", "PSUM" ...). */
const char* Par_VarTypeName(int32_t var_type);
/* The name of one statement kind ("CALL", "LIB_CALL" ...; "OTHER"). */
const char* Par_StmtKindName(uint32_t kind);

struct DictSymbol;
struct Loop;

/* The text of the symbol's name (in PAR_MemSection), or null. */
const char* Par_ObjectName(const DictSymbol* symbol);
/* A clause of the loop's directive names the symbol: *kind is the class it
 * gives (TLOCAL, the reductions, PRIND, tried in that order). */
bool Par_FindVariableDirective(const Loop* loop, const DictSymbol* symbol, int32_t* kind);
/* Under par,message: the messages of one loop of the log walk. */
void Par_IssueLoopMessages(const Loop* loop);
void Par_IssueParallelLoopMessages(const Loop* loop);
void Par_IssueSerialLoopMessages(const Loop* loop);

#endif
