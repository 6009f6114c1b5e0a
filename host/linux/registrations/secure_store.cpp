// The secure store plugin's registration: the system's credential store,
// worked on a thread of its own.
#include "host/linux/ThreadedSecureStore.h"
#include "plugins/secure_store/KeychainSecureStore.h"
#include "runtime/zorvi_plugin_registrar.h"

extern "C" void zorvi_plugin_secure_store_register(ZorviRuntimePluginRegistrarRef registrar) {
    if (registrar)
        zorvi::registrarPlugins(registrar).secureStore =
            std::make_shared<zorvi::ThreadedSecureStore>(zorvi::createKeychainSecureStore());
}
