// Run-time options of the sanitizer builds, compiled into every program and
// test, so that a sanitized binary behaves the same under ctest, a script or
// a plain shell. Qt, glib and the audio libraries are not built with the
// sanitizers: ThreadSanitizer cannot see their locks and reports races inside
// them that are none, and Qt Multimedia keeps sample buffers for its own
// lifetime. What is told here is only about those libraries; our own code is
// checked in full.

extern "C" {

#if defined(__SANITIZE_THREAD__)
const char *__tsan_default_options()
{
    return "ignore_noninstrumented_modules=1:halt_on_error=1:second_deadlock_stack=1";
}

const char *__tsan_default_suppressions()
{
    return "race:libQt6Core.so\n"
           "race:libQt6Gui.so\n"
           "race:libQt6Widgets.so\n"
           "race:libQt6Multimedia.so\n"
           "race:libQt6DBus.so\n"
           "race:libglib-2.0.so\n"
           "race:libgio-2.0.so\n"
           "race:libpulse.so\n"
           "race:libdbus-1.so\n"
           "deadlock:libQt6Core.so\n"
           "called_from_lib:libQt6Multimedia.so\n"
           "called_from_lib:libpulse.so\n";
}
#endif

#if defined(__SANITIZE_ADDRESS__)
const char *__asan_default_options() { return "detect_leaks=1:abort_on_error=0"; }

const char *__lsan_default_suppressions()
{
    return "leak:libQt6Multimedia.so\n"
           "leak:libQt6Network.so\n"
           "leak:libpulse.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n";
}
#endif

const char *__ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

}  // extern "C"
