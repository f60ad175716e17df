/*
 * Exchanging the loops of a perfect nest: each loop's control statements
 * (initialization, update and test) and what is known of its control move to
 * the loop record at its new level, the loops' blocks stay where they are,
 * and the nest's dependence vectors are permuted to match.
 */
#ifndef BORVELKX_HOPT_HOPT_EXCHANGE_H
#define BORVELKX_HOPT_HOPT_EXCHANGE_H

struct IntVector;
struct Loop;

/* No loop that the order moves outside another one reads the other's
 * control variable in its initial value, its limit or its step (element k of
 * the order is the new level of the loop at level k). */
bool Hopt_AreExchangedBoundsIndependent(const Loop* nest, const IntVector* order);

/* Puts the loops of the perfect nest in the order.  False, with nothing
 * changed, when a loop that moves has no DO form or no preheader, or when its
 * test leaves the loop along another edge kind than the test of the loop
 * whose header it would go into (the edges would swap their meaning). */
bool Hopt_ExchangeLoops(Loop* nest, const IntVector* order);

#endif
