/* Arguments that hold invocations, read by pp-nested-argument.test: each line
 * expands as its arguments are replaced first and the result rescanned. */
#define F(a) a
#define G(a, b) a+b
#define H(a) [a]
#define R(a) R(a)
#define E()
int a1 = F(G(1, 2));
int a2 = F(F(1) + F(2));
int a3 = F(F(F)(3));
int a4 = F(H(H(x)));
int a5 = F(R(R(1)));
int a6 = F( F( 1 ) );
int a7 = F(F(E()7));
int a8 = F(F((8)));
int a9 = F(F(G)(4, 5));
