// Linked into every program of a sanitizer build, so a run by hand reports what the test
// suite reports: full stacks for leaks, and Qt's own leaks left out.
extern "C" {

const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

const char *__lsan_default_options()
{
    return "print_suppressions=0";
}

// The offscreen platform plugin of Qt 5.15 never frees its screen and cursor objects; on a real
// X display the session bus library keeps a read buffer to the end; fontconfig keeps its
// configuration for a process whose application object is never destroyed (a fuzz target).
const char *__lsan_default_suppressions()
{
    return "leak:QGuiApplicationPrivate::createPlatformIntegration\n"
           "leak:libdbus-1.so\n"
           "leak:libfontconfig.so\n";
}
}
