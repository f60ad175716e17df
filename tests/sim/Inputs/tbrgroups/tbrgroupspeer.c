/* The second unit of tbrgroups.c: its entry in the group grp, a call into
 * the first unit through the entry that unit exports to that group, and the
 * function of the fixed offset. */
#pragma tbr twice(sn=grp), add_ten(sn=grp), triple(ov=8)
extern int add_ten(int);
int twice(int x) { return add_ten(x) - 10 + x; }
int triple(int x) { return 3 * x; }
