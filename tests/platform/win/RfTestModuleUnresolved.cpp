// A module for the loader tests whose import exists nowhere: loading it must fail at once.
extern "C" int RfSymbolDefinedNowhere();
extern "C" __attribute__((visibility("default"))) int RfCallsNowhere() {
    return RfSymbolDefinedNowhere();
}
