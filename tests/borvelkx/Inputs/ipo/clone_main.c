void g(void);
void f(void);
int main(void){ g(); g(); f(); return 0; }
