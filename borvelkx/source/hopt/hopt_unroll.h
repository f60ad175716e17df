/*
 * The unrolling phase of the loop-nest driver: the rule-based decision of
 * which loop of a nest is unrolled by how many copies or resolved, its
 * report, and the two single-loop transformations that carry a decision out.
 */
#ifndef BORVELKX_HOPT_HOPT_UNROLL_H
#define BORVELKX_HOPT_HOPT_UNROLL_H

#include <cstdint>

struct ILNode;
struct Loop;
struct Object;
struct RemainderBBlockInfoList;
struct UnrollDecision;

/* The nest driver's sub-phase: 1 when decisions were carried out. */
int Loop_Unrolling(Loop* nest, Loop** out);

/* The unrolling phase can carry out a decision of that kind and amount on
 * the loop of the nest (max_amount: the innermost loop's register bound). */
bool Hopt_CanCarryOutDecision(Loop* loop, Loop* top, int32_t kind, int64_t amount, int32_t max_amount);
/* The decisions for the perfect part of a nest whose top loop is given. */
UnrollDecision* Hopt_DecideNestUnrolling(Loop* top);
/* The messages and the report line of the list's last decision, or, for an
 * empty list, of the loop left as it is, with the reason. */
void Hopt_ReportUnrollDecision(const UnrollDecision* list, const char* reason, Loop* loop);

/* A loop whose iterations the transformations below can lay out: a counting
 * loop of constant trip whose header holds only its test and whose body is
 * one block of plain statements that goes back to the header. */
bool Hopt_CanLayOutLoop(const Loop* loop);
/* An innermost counting loop whose header only tests and whose body is
 * several blocks, left only through the header, ending in the update in
 * the one block that goes back: it can be unrolled by copies of its
 * blocks. */
bool Hopt_CanUnrollBlocks(const Loop* loop);
/* The same shape whatever the trip count. */
bool Hopt_CanLayOutIterations(const Loop* loop);
/* Such a loop of a trip not known when compiling, testing its four-byte
 * control variable against a limit of the same type: it can be unrolled
 * with a copy of it behind for the iterations that remain. */
bool Hopt_CanUnrollWithRemainderLoop(const Loop* loop);
/* Unrolls the decision's loop by its amount; the trip count's remainder
 * runs in front of the loop. */
void Hopt_UnrollLoop(UnrollDecision* decision);
/* Count iterations of the kind (HOPT_PEEL_FRONT, HOPT_PEEL_BACK) may be
 * taken off such a loop: laid out in front of it, or behind it with its
 * test stopping so many steps earlier (which needs a constant limit). */
bool Hopt_CanPeelLaidOut(const Loop* loop, int32_t kind, int64_t count);
/* Count iterations of the kind may be taken off any other innermost loop
 * of one back edge whose blocks can be copied: each runs in a copy of the
 * loop's blocks, in front of it or behind it; behind needs the header to
 * hold only the test, of a constant limit that moves count steps back. */
bool Hopt_CanPeelByCopy(const Loop* loop, int32_t kind, int64_t count);
/* The control variable's value in the last iteration of a simple induction
 * loop (a new tree), for when the loop runs at all: the inclusive limit for
 * a step of 1 or -1, else the last value the steps reach, reckoned from a
 * constant start or, for a signed four-byte variable, from start (the
 * object holding the value the loop enters with; may be null); null when it
 * is not known, as for an unsigned variable stepping by more than one. */
ILNode* Hopt_LastIterationValue(const Loop* loop, Object* start = nullptr);
/* Takes them off; its trip count drops by count.  0, nothing changed, when
 * the loop cannot be peeled so. */
int Loop_Peeling(Loop* loop, int64_t count, int32_t kind);
/* The iterations the loop's trip count leaves beyond a multiple of amount:
 * a constant trip's peeled off its end, or off its front when that is
 * asked; otherwise one guarded iteration (amount 2) or a copy of the loop
 * behind it, the loop's bound made limit - (amount - 1) * step.  The loop
 * gets a remainder record.  The loop to refresh is unused, as the control
 * flow is rebuilt once per scope. */
void Hopt_UnrollRemainder(Loop* loop, int32_t amount, Loop* refreshed);
/* The loop that follows an outer loop of a perfect nest given its
 * remainder (a copy of the nest's inner part) goes through the nest's
 * unrolling in its turn, when it is a loop the nest phases take. */
void Hopt_UnrollNextNestLoop(Loop* loop);
/* Two versions of the loop, chosen by a test in front of it: the loop when
 * the condition (an IF, or null for a trip count of at least 4 x amount,
 * or min_pseudovec_size when pseudo-vectorizing) holds, else a plain copy
 * of it.  The loop to refresh and the flag are unused, as the control flow
 * is rebuilt once per scope. */
void Hopt_MakeTwoVersionLoop(Loop* loop, Loop* refreshed, int32_t amount, ILNode* condition, int32_t flag);
/* The bound an unrolling by amount gives the loop's test: its limit less
 * (amount - 1) steps, simplified (subtracts, when given, says whether the
 * update subtracts its step).  A step that is no constant is an internal
 * error. */
ILNode* Hopt_MakeUnrolledUpperBound(const Loop* loop, int32_t amount, int32_t* subtracts = nullptr);
/* A cleared remainder record hung on the loop (null without the loop
 * optimizer's record of it). */
RemainderBBlockInfoList* Hopt_NewRemainderInfo(Loop* loop);
/* The remainder records made since the last call, hung on the loops the
 * control flow built again for their headers. */
void Hopt_AttachRemainderRecords(void);
/* Lays out every iteration of the decision's loop; the loop is gone. */
void Hopt_ResolveLoop(UnrollDecision* decision);

/* Whether a transformation above changed the scope's control flow since the
 * last call. */
bool Hopt_TakeUnrollChanges(void);

/* A copy of the loop's nest behind it for the iterations that an
 * unrolling by the amount leaves over: the loop itself now stops while
 * amount - 1 more steps stay within its limit, and the copy (whose header is
 * returned) runs on to the limit.  The loop tests at its header. */
struct BBlock;
BBlock* Hopt_MakeRemainderLoopBehind(Loop* loop, int32_t amount);
/* The loop has the form that needs: a preheader, an exit from its header,
 * blocks that can be copied, a test of its four-byte variable against a
 * limit of its type, and a constant limit that the amount does not move out
 * of its type. */
bool Hopt_CanMakeRemainderLoopBehind(const Loop* loop, int32_t amount);

#endif
