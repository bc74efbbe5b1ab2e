// Linked into the test programs that open and close real GL windows: the GL
// driver is unloaded with the window, and what it kept for the life of the
// process is then reported without a module to attribute it to. The leak
// check is off for these programs; the sanitizers' other checks stay on.
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }
