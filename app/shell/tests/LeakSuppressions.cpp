// The font library keeps its configuration cache for the life of the process, which the leak
// checker of the sanitizer build reports at exit; nothing of ours is hidden by this.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
