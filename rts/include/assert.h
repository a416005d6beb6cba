/* assert.h: assert(e) prints the failed expression, its file and line on
   stderr and calls abort().  Included again, it follows NDEBUG anew. */
#undef assert

#ifdef NDEBUG
#define assert(e) ((void)0)
#else
extern void _assert(const char *expr, const char *file, int line);
#define assert(e) ((void)((e) || (_assert(#e, __FILE__, __LINE__), 0)))
#endif
