// A resource module: resources for one language, beside the package they belong to, marked by
// the symbol the runtime looks for.
extern "C" __attribute__((visibility("default"))) const char VclResourceModule = 0;
