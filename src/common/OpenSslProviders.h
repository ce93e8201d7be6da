#pragma once
// Loads OpenSSL's "legacy" and "default" providers once per process. Older PKCS#12 files are
// protected with algorithms (RC2, 40-bit RC4) that only the legacy provider offers; loading any
// provider by hand switches off the implicit default one, so both are loaded together.
// Safe to call from any thread, any number of times; the providers stay loaded until exit.
void loadOpenSslProviders();
