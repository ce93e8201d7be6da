/*
 * Looks up libcurl's functions by name and hands out one static table of pointers to them, all or
 * nothing: a missing symbol or a failed global initialization closes the library again and gives
 * nullptr.
 */
#include "common/CurlLibrary.h"

#include <dlfcn.h>

namespace {

template <typename Function> bool resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

const CurlLibrary* load() {
    // The soname of libcurl 7.16 and later; the program was built against that interface.
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return nullptr;
    }
    static CurlLibrary curl{};
    decltype(&::curl_global_init) globalInit = nullptr;
    // The chain stops at the first failure, so globalInit runs only after every symbol, its own
    // included, has been found.
    if (!resolve(library, "curl_global_init", globalInit) ||
        !resolve(library, "curl_easy_init", curl.easy_init) ||
        !resolve(library, "curl_easy_setopt", curl.easy_setopt) ||
        !resolve(library, "curl_easy_perform", curl.easy_perform) ||
        !resolve(library, "curl_easy_getinfo", curl.easy_getinfo) ||
        !resolve(library, "curl_easy_cleanup", curl.easy_cleanup) ||
        !resolve(library, "curl_easy_strerror", curl.easy_strerror) ||
        !resolve(library, "curl_slist_append", curl.slist_append) ||
        !resolve(library, "curl_slist_free_all", curl.slist_free_all) ||
        globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        dlclose(library);
        return nullptr;
    }
    // Stays loaded for the program's lifetime.
    return &curl;
}

} // namespace

const CurlLibrary* curlLibrary() {
    // A local static is initialized once, and threads that arrive meanwhile wait, so load() cannot
    // run twice.
    static const CurlLibrary* const curl = load();
    return curl;
}
