/*
 * Structure conversion of loops: three loop shapes that the parallelizer
 * handles better in another form, each rewritten under its own option (all
 * off by default) and only when the loop matches its pattern exactly.
 *
 * - par,if_conversion: a body that tests four consecutive ranges of the
 *   index, [1, Y], (Y, X+Y], (X+Y, X+2Y] and (X+2Y, 2X+2Y] with the limit
 *   N = (X+Y)*2, becomes an if / else-if chain without the last test;
 * - par,loop_uncollasping: a loop over P*Q*R that recomputes two indices
 *   J = (K-1)/P+1 and I = K-(J-1)*P from its index K becomes a nest over
 *   J and I;
 * - par,change_to_implied_do: a loop that transfers one array element per
 *   iteration through the formatted I/O runtime becomes one transfer of the
 *   section.
 *
 * The first two hold only for x, y >= 0 and p >= 1, which a test in front
 * of the loop must show; without one the loop stays as it is.
 */
#ifndef BORVELKX_PARALLELIZE_PAR_STRUCT_CONVERSION_H
#define BORVELKX_PARALLELIZE_PAR_STRUCT_CONVERSION_H

struct Loop;

/* Every innermost DO loop of the current scope, inner loops first, through
 * the conversions whose options are on. */
void Par_StructConversion(void);
/* Each answers whether it rewrote the loop; a loop that does not match is
 * left as it was. */
bool Par_ConvertIfChain(Loop* loop);
bool Par_UncollapseLoop(Loop* loop);
bool Par_ChangeToImpliedDo(Loop* loop);

#endif
