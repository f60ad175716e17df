/*
 * The run-wide record of the variables whose address the program may take:
 * what a pointer can reach.  The per-procedure pass fills it from every
 * summarized body (an address reference, a name the data flow left plain)
 * and from the initializers of every unit; a unit with a body that was not
 * summarized, or an address of a variable without a record, leaves every
 * static of that unit counted as taken.
 */
#ifndef BORVELKX_IP_DFLOW_IPD_ADDRESS_H
#define BORVELKX_IP_DFLOW_IPD_ADDRESS_H

struct CIF_INFO;
struct IP_Object;
struct Object;

/* forgets the record: a new run */
void IPD_Clear_Address_Record(void);
/* the variable's address is taken, and so its outermost structure's */
void IPD_Note_Address_Taken(const IP_Object* object);
/* an address in the unit that the record cannot name */
void IPD_Note_Unit_Addresses_Unknown(const CIF_INFO* unit);
/* In the per-procedure pass, for the current function: every Object whose
 * symbol the unit marks address-taken, or whose symbol an initializer of the
 * unit names (an initializer of static storage names a variable only for
 * its address). */
void IPD_Note_Addresses_Of_Function(void);
/* 0 only for a static of a unit, or a variable of a procedure, whose
 * address no code of the program takes: a pointer cannot reach it.  A
 * variable of the whole program may have its address taken by code outside
 * the run, so it always counts. */
int IPD_Address_May_Be_Taken(const IP_Object* object);
/* 1 when some code of the run may name a function other than to call it
 * (or a unit's code is not all known): a procedure given a function's
 * address, a library one among them, may then call it */
int IPD_Function_Address_May_Be_Taken(void);

#endif
