/* libcrypto checks the processor's features from .init, before main, on every run:
   CPUID, which a virtual machine may trap at a cost of microseconds, so the classic
   report paid for a cipher it never uses. libcrypto's own initialization runs the check
   again (once) when mask makes its first cipher, so the early call is dropped
   (tests/pseudonyms/processor_check_test.cc holds both halves). A libcrypto whose
   member is named otherwise keeps its early call and links as before. */
SECTIONS
{
  /DISCARD/ : { *libcrypto.a:libcrypto-lib-x86_64cpuid.o(.init) }
}
INSERT BEFORE .init;
