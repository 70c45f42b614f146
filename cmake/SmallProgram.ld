/* The layout of a small Windows program (cmake/SmallProgram.cmake), for both x86
   architectures: as few sections as keep every protection, since each one costs a header and
   on average half a 512-byte file block.
     .text   code: read and execute
     .rdata  read only, not executable: the constants, the list of static constructors, the
             import tables (the loader writes the addresses of the imported functions while the
             image is not yet running, then makes them read only again), the unwind data the
             exception table points to
     .pdata  x86-64 only: the exception table, which the loader finds by this section's name
     .data   read and write: the few variables that start with a value
     .bss    read and write, no bytes in the file: the variables that start at zero
     .reloc  the base relocations, last, as the linker wants them
   Left out: the DWARF unwind tables (the program has no exceptions and nothing unwinds it),
   and everything for debuggers. */
SECTIONS
{
  . = SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .text __image_base__ + __section_alignment__ :
  {
    *(.text)
    *(SORT(.text$*))
    *(.text.*)
  }
  .rdata BLOCK(__section_alignment__) :
  {
    *(.rdata)
    *(SORT(.rdata$*))
    . = ALIGN(8);
    /* Both spellings: C names carry a leading underscore on x86 and none on x86-64. */
    vokze_constructors_begin = .;
    _vokze_constructors_begin = .;
    KEEP(*(.ctors))
    KEEP(*(SORT_BY_NAME(.ctors.*)))
    vokze_constructors_end = .;
    _vokze_constructors_end = .;
    *(.xdata*)
    /* The import tables in the order the loader reads them: the directory of the libraries
       with its empty end, the lookup tables, the address tables, the names. The linker fills
       the header's import and address-table entries from these symbols, which hold addresses
       relative to the image, as it would from an .idata section of their own. They stay
       relative to .rdata, not ABSOLUTE: the linker would take those names for absolute
       symbols and drop the base relocations of the import thunks, which name these sections
       (tests/windows/pe_test.cpp moves the program by its relocations). */
    . = ALIGN(8);
    ".idata$2" = . - __image_base__;
    KEEP(SORT(*)(.idata$2))
    KEEP(SORT(*)(.idata$3))
    LONG(0); LONG(0); LONG(0); LONG(0); LONG(0);
    ".idata$4" = . - __image_base__;
    KEEP(SORT(*)(.idata$4))
    ".idata$5" = . - __image_base__;
    KEEP(SORT(*)(.idata$5))
    ".idata$6" = . - __image_base__;
    KEEP(SORT(*)(.idata$6))
    KEEP(SORT(*)(.idata$7))
  }
  .pdata BLOCK(__section_alignment__) :
  {
    KEEP(*(.pdata*))
  }
  .data BLOCK(__section_alignment__) :
  {
    *(.data)
    *(SORT(.data$*))
  }
  .bss BLOCK(__section_alignment__) :
  {
    *(.bss)
    *(COMMON)
  }
  .reloc BLOCK(__section_alignment__) :
  {
    *(.reloc)
  }
  /DISCARD/ :
  {
    *(.eh_frame*)
    *(.debug*)
    *(.zdebug*)
    *(.stab*)
    *(.drectve)
    *(.note.GNU-stack)
    *(.gnu.lto_*)
  }
}
