// The native plugins' registration functions for the cross build: each
// records that it ran and the registrar's name.
#include "runtime/zorvi_runtime.h"
#include "tests/host/win32/support/LogLine.h"

namespace {

void record(const char *plugin, ZorviRuntimePluginRegistrarRef registrar) {
    zorvi::test::LogLine("PluginRegister")
        .text("plugin", plugin)
        .text("registrar", registrar ? ZorviRuntimePluginRegistrarGetName(registrar) : "");
}

} // namespace

extern "C" {
void zorvi_plugin_secure_store_register(ZorviRuntimePluginRegistrarRef registrar) {
    record("secure_store", registrar);
}
void zorvi_plugin_link_opener_register(ZorviRuntimePluginRegistrarRef registrar) {
    record("link_opener", registrar);
}
void zorvi_plugin_web_view_register(ZorviRuntimePluginRegistrarRef registrar) { record("web_view", registrar); }
}
