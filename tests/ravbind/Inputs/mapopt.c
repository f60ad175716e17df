/* A function and a variable that nothing reaches, beside a function that
 * main calls twice. */
int spare_flag = 3;

int twice(int x) { return x + x; }

int main(void) { return twice(1) + twice(2); }

int spare(int x) { return x * 3 + spare_flag; }
