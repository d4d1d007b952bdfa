/* The code and data that the C library's start-up and the classic report run touch, each
   kind gathered in front of the rest of its kind, for the statically linked ELF release.
   A page fault costs about as much as a thousand instructions, and the kernel maps a
   file's pages 64 KiB at a time; scattered among the commands, the libraries and the
   parts of the C library the commands pull in, the start-up touched 14 such windows of
   code and 12 pages of data, where gathered it touches a few. The lists name the
   archive members a report run executes or reads (valgrind's trace of one run, matched
   to the link map); a name a C library does not have matches nothing, so another
   version of it links as before, only less gathered. Added to GNU ld's own script with
   INSERT, so every other section goes where it always went. */

SECTIONS
{
  .text.start_up :
  {
    *crt1.o(.text .text.*)
    *crti.o(.text .text.*)
    *crtbeginT.o(.text .text.*)
    *main.cc.o(.text .text.*)
    *libnetsift_commands.a:dispatch.cc.o(.text._ZN7netsift15is_command_word*)
    *libnetsift_frame.a:*(.text .text.*)
    *libnetsift_calculator.a:*(.text .text.*)
    *libnetsift_platform.a:posix.cc.o(.text .text.*)
    *libnetsift_platform.a:posix_fault_report.cc.o(.text .text.*)
    *libnetsift_platform.a:posix_raw_mode.cc.o(.text .text.*)
    *libstdc++.a:eh_alloc.o(.text .text.*)
    *libstdc++.a:new_handler.o(.text .text.*)
    *libstdc++.a:new_op.o(.text .text.*)
    *libstdc++.a:system_error.o(.text .text.*)
    *libgcc_eh.a:unwind-dw2-fde-dip.o(.text .text.*)
    /* The start-up and what it calls. */
    *libc.a:libc-start.o(.text .text.*)
    *libc.a:libc-tls.o(.text .text.*)
    *libc.a:libc_early_init.o(.text .text.*)
    *libc.a:init-first.o(.text .text.*)
    *libc.a:init-misc.o(.text .text.*)
    *libc.a:dl-support.o(.text .text.*)
    *libc.a:dl-tunables.o(.text .text.*)
    *libc.a:dl-tls.o(.text .text.*)
    *libc.a:dl-tls_init_tp.o(.text .text.*)
    *libc.a:dl-reloc.o(.text .text.*)
    *libc.a:dl-load.o(.text .text.*)
    *libc.a:dl-origin.o(.text .text.*)
    *libc.a:dl-object.o(.text .text.*)
    *libc.a:dl-lookup.o(.text .text.*)
    *libc.a:dl-setup_hash.o(.text .text.*)
    *libc.a:dl-debug.o(.text .text.*)
    *libc.a:dl-find_object.o(.text .text.*)
    *libc.a:dl-early_allocate.o(.text .text.*)
    *libc.a:elision-conf.o(.text .text.*)
    *libc.a:pthread_mutex_conf.o(.text .text.*)
    *libc.a:pthread_mutex_lock.o(.text .text.*)
    *libc.a:pthread_mutex_unlock.o(.text .text.*)
    *libc.a:getauxval.o(.text .text.*)
    *libc.a:getenv.o(.text .text.*)
    *libc.a:getrandom.o(.text .text.*)
    *libc.a:getrlimit64.o(.text .text.*)
    *libc.a:readlink.o(.text .text.*)
    *libc.a:mprotect.o(.text .text.*)
    *libc.a:brk.o(.text .text.*)
    *libc.a:sbrk.o(.text .text.*)
    *libc.a:malloc.o(.text .text.*)
    *libc.a:cxa_atexit.o(.text .text.*)
    *libc.a:ctype-info.o(.text .text.*)
    *libc.a:sigaction.o(.text .text.*)
    *libc.a:libc_sigaction.o(.text .text.*)
    *libc.a:sigaltstack.o(.text .text.*)
    *libc.a:sigempty.o(.text .text.*)
    *libc.a:setjmp.o(.text .text.*)
    *libc.a:sigjmp.o(.text .text.*)
    *libc.a:bsd-_setjmp.o(.text .text.*)
    *libc.a:isatty.o(.text .text.*)
    *libc.a:tcgetattr.o(.text .text.*)
    *libc.a:write.o(.text .text.*)
    *libc.a:_exit.o(.text .text.*)
    *libc.a:strdup.o(.text .text.*)
    *libc.a:strsep.o(.text .text.*)
    /* The string functions a report run calls, in every variant, since a processor gets
       any of each family's; */
    *libc.a:memchr.o(.text .text.*)
    *libc.a:memchr-*.o(.text .text.*)
    *libc.a:memmove.o(.text .text.*)
    *libc.a:memmove-*.o(.text .text.*)
    *libc.a:memset.o(.text .text.*)
    *libc.a:memset-*.o(.text .text.*)
    *libc.a:strchr.o(.text .text.*)
    *libc.a:strchr-*.o(.text .text.*)
    *libc.a:strcmp.o(.text .text.*)
    *libc.a:strcmp-*.o(.text .text.*)
    *libc.a:strcspn.o(.text .text.*)
    *libc.a:strcspn-*.o(.text .text.*)
    *libc.a:strlen.o(.text .text.*)
    *libc.a:strlen-*.o(.text .text.*)
    *libc.a:strncmp.o(.text .text.*)
    *libc.a:strncmp-*.o(.text .text.*)
    *libc.a:strnlen.o(.text .text.*)
    *libc.a:strnlen-*.o(.text .text.*)
    *libc.a:strrchr.o(.text .text.*)
    *libc.a:strrchr-*.o(.text .text.*)
    /* and the others linked, whose selectors run at start-up, not their variants. */
    *libc.a:memcmp.o(.text .text.*)
    *libc.a:memcpy.o(.text .text.*)
    *libc.a:mempcpy.o(.text .text.*)
    *libc.a:rawmemchr.o(.text .text.*)
    *libc.a:stpcpy.o(.text .text.*)
    *libc.a:strcasecmp.o(.text .text.*)
    *libc.a:strcasecmp_l.o(.text .text.*)
    *libc.a:strchrnul.o(.text .text.*)
    *libc.a:strcpy.o(.text .text.*)
    *libc.a:strcat.o(.text .text.*)
    *libc.a:strncase.o(.text .text.*)
    *libc.a:strncase_l.o(.text .text.*)
    *libc.a:strncpy.o(.text .text.*)
    *libc.a:strpbrk.o(.text .text.*)
    *libc.a:strspn.o(.text .text.*)
    *libc.a:strstr.o(.text .text.*)
    *libc.a:wcslen.o(.text .text.*)
    *libc.a:wcsnlen.o(.text .text.*)
    *libc.a:wmemchr.o(.text .text.*)
    *libc.a:wmemset.o(.text .text.*)
    /* The map's functions of libm, whose selectors run at start-up too. */
    *libm*.a:s_floor*.o(.text .text.*)
    *libm*.a:e_log*.o(.text .text.*)
    *libm*.a:e_pow*.o(.text .text.*)
    *libm*.a:w_log*.o(.text .text.*)
    *libm*.a:w_pow*.o(.text .text.*)
    *crtn.o(.text .text.*)
  }
}
INSERT BEFORE .text;

SECTIONS
{
  .rodata.start_up :
  {
    *libnetsift_frame.a:*(.rodata .rodata.*)
    *libnetsift_calculator.a:*(.rodata .rodata.*)
    *libnetsift_platform.a:posix.cc.o(.rodata .rodata.*)
    *libnetsift_platform.a:posix_fault_report.cc.o(.rodata .rodata.*)
    *libc.a:libc-start.o(.rodata .rodata.*)
    *libc.a:dl-support.o(.rodata .rodata.*)
    *libc.a:dl-tunables.o(.rodata .rodata.*)
    *libc.a:dl-load.o(.rodata .rodata.*)
    *libc.a:dl-sysdep.o(.rodata .rodata.*)
    *libc.a:dl-origin.o(.rodata .rodata.*)
    *libc.a:varshift.o(.rodata .rodata.*)
  }
}
INSERT BEFORE .rodata;

SECTIONS
{
  .data.rel.ro.start_up :
  {
    *libc.a:dl-tunables.o(.data.rel.ro .data.rel.ro.*)
    *libc.a:dl-support.o(.data.rel.ro .data.rel.ro.*)
    *libc.a:dl-load.o(.data.rel.ro .data.rel.ro.*)
    *libc.a:dl-find_object.o(.data.rel.ro .data.rel.ro.*)
    *libc.a:dl-rseq-symbols.o(.data.rel.ro .data.rel.ro.*)
    *libc.a:C-ctype.o(.data.rel.ro .data.rel.ro.*)
    *libnetsift_platform.a:posix.cc.o(.data.rel.ro .data.rel.ro.*)
  }
}
INSERT BEFORE .data.rel.ro;

SECTIONS
{
  .data.start_up :
  {
    *libc.a:libc-start.o(.data .data.*)
    *libc.a:dl-support.o(.data .data.*)
    *libc.a:malloc.o(.data .data.*)
    *libc.a:cxa_atexit.o(.data .data.*)
    *libc.a:init-misc.o(.data .data.*)
    *libc.a:global-locale.o(.data .data.*)
    *libc.a:enbl-secure.o(.data .data.*)
    *libc.a:single_threaded.o(.data .data.*)
    *libc.a:elision-conf.o(.data .data.*)
    *libnetsift_frame.a:*(.data .data.*)
    *libnetsift_platform.a:posix.cc.o(.data .data.*)
    *libnetsift_platform.a:posix_raw_mode.cc.o(.data .data.*)
  }
}
INSERT BEFORE .data;

SECTIONS
{
  .bss.start_up :
  {
    *libc.a:dl-support.o(.bss .bss.*)
    *libc.a:libc-tls.o(.bss .bss.*)
    *libc.a:libc-start.o(.bss .bss.*)
    *libc.a:malloc.o(.bss .bss.*)
    *libc.a:cxa_atexit.o(.bss .bss.*)
    *libc.a:exit.o(.bss .bss.*)
    *libc.a:environ.o(.bss .bss.*)
    *libc.a:init-first.o(.bss .bss.*)
    *libc.a:brk.o(.bss .bss.*)
    *libc.a:vars.o(.bss .bss.*)
    *libc.a:lowlevellock.o(.bss .bss.*)
    *libc.a:dl-load.o(.bss .bss.*)
    *libc.a:dl-tls_init_tp.o(.bss .bss.*)
    *libc.a:dl-debug-symbols.o(.bss .bss.*)
    *crtbeginT.o(.bss .bss.*)
    *libgcc_eh.a:unwind-dw2-fde-dip.o(.bss .bss.*)
    *libstdc++.a:eh_alloc.o(.bss .bss.*)
    *libstdc++.a:new_handler.o(.bss .bss.*)
    *libnetsift_calculator.a:*(.bss .bss.*)
    *libnetsift_frame.a:arguments.cc.o(.bss .bss.*)
    *libnetsift_frame.a:format.cc.o(.bss .bss.*)
    *libnetsift_frame.a:format_*.cc.o(.bss .bss.*)
    *libnetsift_frame.a:memory.cc.o(.bss .bss.*)
    *libnetsift_frame.a:output.cc.o(.bss .bss.*)
    *libnetsift_frame.a:run.cc.o(.bss .bss.*)
    *libnetsift_frame.a:stop.cc.o(.bss .bss.*)
    /* The run arena last: a run touches its first bytes only. */
    *libnetsift_frame.a:run_arena.cc.o(.bss .bss.*)
  }
}
INSERT BEFORE .bss;
