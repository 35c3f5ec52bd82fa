// Sanitizer defaults for sanitized builds (every test executable and the program the
// start-up tests run), read by the runtimes before main.
// A finding ends the test with a failure; one-off allocations that system libraries keep
// until exit are not leaks of ours.
extern "C" {

__attribute__((used)) const char* __asan_default_options()
{
    return "detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1";
}

__attribute__((used)) const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

__attribute__((used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libglib-2.0.so\n"
           // Queen Mary's segmenter keeps small HMM work arrays (about 2 KB a track).
           "leak:libqm-dsp.so\n";
}
}
