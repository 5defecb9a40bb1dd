// Allocations that Qt's start-up keeps for the life of the process (fontconfig's configuration),
// which LeakSanitizer would otherwise report at exit: libraries outside the project only, and
// quietly, so that a tool's standard error stays its own.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_options();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
