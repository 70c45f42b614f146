/* The start of a Windows program linked without the C runtime (the executable song, which
   must stay small; cmake/SmallProgram.cmake links it so): the process entry, and the little
   of the runtime's work that such a program still needs. In C, where a program may call its
   own main.

   What stands in for the runtime:
     ProgramStart  the process entry: resets the x87 unit as the runtime does (64-bit
                   precision: libmingwex computes exp2 there, so the sound stays as it was),
                   then main, then ExitProcess with its result. No command line, no
                   environment block, no standard streams; nothing runs at exit.
     __main        what main calls first (GCC emits the call on Windows): runs the static
                   constructors, which the linker script lists between vokze_constructors_begin
                   and vokze_constructors_end, from the last to the first as GCC orders them.
     _errno        in errno.c. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

int main(void);

typedef void (*Constructor)(void);
extern const Constructor vokze_constructors_begin[];
extern const Constructor vokze_constructors_end[];

void __main(void) {
    for (const Constructor* c = vokze_constructors_end; c != vokze_constructors_begin;)
        (*--c)();
}

/* Windows enters with the stack aligned to 4 bytes on x86, not to the 16 that GCC keeps. */
__attribute__((force_align_arg_pointer, noreturn)) void ProgramStart(void) {
    __asm__ volatile("fninit");
    ExitProcess((UINT)main());
}
