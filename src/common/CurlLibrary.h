#pragma once
// libcurl, loaded when the program first makes a web request (the QR service's REST calls, the
// check of the manual's address). Most starts never make one, and libcurl brings some thirty
// libraries with it (a second TLS stack, Kerberos, LDAP, SASL, ...) whose loading would cost
// every start time and memory.
#include <curl/curl.h>

struct CurlLibrary {
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
};

// The library, loaded and initialized (curl_global_init) by the first call, from any thread;
// nullptr when it cannot be loaded (then every later call says so too).
const CurlLibrary* curlLibrary();
