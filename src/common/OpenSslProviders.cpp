#include "common/OpenSslProviders.h"

#include <openssl/err.h>
#include <openssl/provider.h>

#include <mutex>

namespace {

// Our references to the providers, released at exit before OpenSSL cleans up after itself.
struct LoadedProviders {
    OSSL_PROVIDER* legacy = nullptr;
    OSSL_PROVIDER* defaults = nullptr;

    LoadedProviders() {
        // Loading initialises OpenSSL, which registers its own clean-up at exit first; this
        // object is finished constructing afterwards, so its destructor runs before that.
        // A missing legacy module only costs the old files, so its failure is not fatal.
        legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        defaults = OSSL_PROVIDER_load(nullptr, "default");
        ERR_clear_error();
    }
    ~LoadedProviders() {
        if (legacy != nullptr) {
            OSSL_PROVIDER_unload(legacy);
        }
        if (defaults != nullptr) {
            OSSL_PROVIDER_unload(defaults);
        }
    }
    LoadedProviders(const LoadedProviders&) = delete;
    LoadedProviders& operator=(const LoadedProviders&) = delete;
};

} // namespace

void loadOpenSslProviders() {
    // A function-local static: constructed once, thread-safe, destroyed at exit.
    static const LoadedProviders providers;
    (void)providers;
}
