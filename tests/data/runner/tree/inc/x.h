/* Defines one constant; including it twice repeats an identical definition, which C allows. */
#define X 1
