static int base = 7;
int helper(int x) { return x + base; }

#pragma section far
int far_helper(int x) { return x * 2; }
#pragma section
