/* Assigns variables to registers, address ranges and base areas before most of them are declared,
   often naming one variable or register twice. ev and defd are declared first, the others
   afterwards. */
extern int ev;
int defd = 1;
#pragma global_register gr1=R14, ev=R13
#pragma global_register gr2=R7
#pragma global_register gr3=R15
#pragma global_register gr4=FR12
#pragma global_register gr5=R14
#pragma global_register defd=R12
#pragma global_register gr6=R12, gr7
#pragma global_register st=R11
#pragma abs16 v1
#pragma abs16 v1
#pragma abs32 v1
#pragma address a=0x1000, b=0x800, c=0x1000
#pragma address a=0x2000
#pragma gbr_base g1
#pragma gbr_base1 g1
#pragma aligndata8 al
#pragma aligndata32 al
#pragma abs32 gr1
#pragma offset10 o1
int gr1;
int gr6;
static int st;
int v1;
int a, b;
int g1;
int al;
int o1;
