/* The error number that libmingwex's mathematical functions set (ldexp on overflow) and the song
   layer's file source reads, for a program linked without the C runtime (start.c); nothing
   acts on it. Apart from start.c, whose <windows.h> declares this function as the runtime
   library's own. */
int* _errno(void);

int* _errno(void) {
    static int error;
    return &error;
}

/* <errno.h> declares _errno as imported from the runtime's DLL, so C++ code that reads errno
   calls through its import slot: the slot, pointing at the function above. Its name is the
   import's symbol less the one underscore that i686 prefixes to every C name. */
#ifdef __i386__
int* (*_imp___errno)(void) = _errno;
#else
int* (*__imp__errno)(void) = _errno;
#endif
