// Linked into every program of a sanitizer build, so a run by hand reports what the test
// suite reports, with Qt's own leaks left out.
//
// Stacks are unwound the fast way (frame pointers): Qt is built without them, so a leak report
// shows few frames, but the slow unwinder costs ten times the run time on a widget-heavy test.
// To chase a leak, run the program with ASAN_OPTIONS=fast_unwind_on_malloc=0 for full stacks.
extern "C" {

const char *__lsan_default_options()
{
    return "print_suppressions=0";
}

// The offscreen platform plugin of Qt 5.15 never frees its screen and cursor objects (with
// fast unwinding only the plugin's own frame is seen, hence both names); on a real
// X display the session bus library keeps a read buffer to the end; fontconfig keeps its
// configuration for a process whose application object is never destroyed (a fuzz target).
// A desktop's sound server is reached through ALSA's plug-ins, which keep what they allocated
// for the process (the PulseAudio client library with them).
const char *__lsan_default_suppressions()
{
    return "leak:QGuiApplicationPrivate::createPlatformIntegration\n"
           "leak:libqoffscreen.so\n"
           "leak:libdbus-1.so\n"
           "leak:libfontconfig.so\n"
           "leak:libasound_module_\n"
           "leak:libpulse.so\n"
           "leak:libpulsecommon\n";
}

// ALSA unloads its plug-ins when it is done with them; a leak inside one is then reported from
// "<unknown module>" and cannot be told from anything else. Kept loaded, a leak names its
// library, and only the audio plug-ins' are suppressed.
__attribute__((visibility("default"))) int dlclose(void *)
{
    return 0;
}
}
