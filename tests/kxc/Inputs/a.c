/* The smallest complete program: main does nothing and reports success with 0. */
int main(void) { return 0; }
