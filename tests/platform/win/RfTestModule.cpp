// A module for the loader tests: one export with C linkage.
extern "C" __attribute__((visibility("default"))) int RfTestModuleAnswer() {
    return 42;
}
