/* The error number that libmingwex's mathematical functions set (ldexp on overflow) and the
   engine's file source keeps, for a program linked without the C runtime (start.c); the
   program reads nothing from it. Apart from start.c, whose <windows.h> declares this function
   as the runtime library's own. */
int* _errno(void);

int* _errno(void) {
    static int error;
    return &error;
}

/* What a use of errno links against: the runtime's import of _errno (<errno.h> declares it
   imported), here a pointer to the function above. The name of such an import is __imp_ and
   the function's name; a C name on i686 gets one more underscore. */
#ifdef __x86_64__
int* (*__imp__errno)(void) = _errno;
#else
int* (*_imp___errno)(void) = _errno;
#endif
