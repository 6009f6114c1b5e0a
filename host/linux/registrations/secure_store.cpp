// The secure store plugin's registration: the system's credential store,
// worked on a thread of its own.
#include "host/linux/ThreadedSecureStore.h"
#include "plugins/secure_store/KeychainSecureStore.h"
#include "runtime/zorvi_plugin_registrar.h"

extern "C" void zorvi_plugin_secure_store_register(ZorviRuntimePluginRegistrarRef registrar) {
    if (!registrar)
        return;
    auto keychain = std::make_shared<zorvi::KeychainSecureStore>();
    auto store = std::make_shared<zorvi::ThreadedSecureStore>(keychain);
    // The start's first reads come once the application has started; the
    // connection to the keychain (D-Bus round trips, a session with the
    // Secret Service) is set up meanwhile.
    store->prepare([keychain] { return keychain->connect(); });
    zorvi::registrarPlugins(registrar).secureStore = store;
}
