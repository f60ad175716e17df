/* The second unit of tbrcalls.c: its own table entry, and calls into the
 * first unit through the entry that unit exports. */
extern int add_one(int);
int peer_twice(int x) { return add_one(add_one(2 * x)); }
