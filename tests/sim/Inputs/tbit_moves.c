/* Each function picks between two adjacent constants by one comparison, through a full if/else or
   a preset value that a single arm overwrites. */
int sel(int a, int b) { int x; if (a < b) x = 1; else x = 0; return x; }
int sel_swapped(int a, int b) { int x; if (a < b) x = 0; else x = 1; return x; }
int sel_minus(int a, int b) { int x; if (a == b) x = -1; else x = 0; return x; }
int sel_minus_swapped(int a, int b) { int x; if (a == b) x = 0; else x = -1; return x; }
int one_arm(int a, int b) { int x = 0; if (a == b) x = 1; return x; }
/* Equal operands keep the preset -1; the result equals (a > b) - 1. */
int one_arm_minus(int a, int b) { int x = -1; if (a > b) x = 0; return x; }
/* The result is 2 plus the outcome of a > b: (5, 4) gives 3, (4, 4) gives 2. */
int one_arm_other(int a, int b) { int x = 2; if (a > b) x = 3; return x; }
