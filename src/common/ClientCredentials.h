#pragma once
// The client certificate of the QR payment service. "clientAuthData.xml" in CERT carries, in its
// element "Data", a password-protected PKCS#12 container as Base64; loading it keeps, for the
// rest of the run, the private key and the certificate as PEM texts in memory (they go to TLS
// from there and are never written to disk in the clear), the raw container bytes, and the VAT
// and cash-register ids cut out of the certificate's common name.
#include <openssl/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

// The credentials of this run. The QR-service module owns the program's one set and hands it to
// the loader; used from the main thread only. Not copyable: the key stays in one place.
struct ClientCredentials {
    ClientCredentials() = default;
    ClientCredentials(const ClientCredentials&) = delete;
    ClientCredentials& operator=(const ClientCredentials&) = delete;
    ~ClientCredentials() { reset(); }

    // The private key as unencrypted PEM. Replaced only by a successful load; the old text is
    // wiped when it is replaced.
    std::string keyPem;
    // The client certificate as PEM. Replaced only by a successful load.
    std::string certPem;
    // The container exactly as decoded from "Data", also after a failed open.
    std::string pkcs12Data;
    // "VAT..." from the common name; kept from an earlier load when the name has no "VAT".
    std::string vatId;
    // "POKL..." from the common name; kept from an earlier load when the name has no "POKL".
    std::string cashRegisterId;
    // The last load opened the container.
    bool loaded = false;

    // Empties every member (wiping the key), as at program start.
    void reset();
};

// Reads the XML file at `path` and opens its container with `password` (8-bit, ANSI code page;
// tried in UTF-8 first, then as the raw bytes; an empty password is tried as an empty text).
// Fills `credentials` and returns its `loaded`. A missing file gives false silently; a file that
// cannot be read, is not well-formed XML or lacks a proper "Data" element shows a warning box when
// `showErrors` is set; a payload that does not decode, is no PKCS#12 container or does not open
// with the password gives false without a box.
bool loadClientCredentials(ClientCredentials& credentials, const std::filesystem::path& path,
                           const std::string& password, bool showErrors);
// The same for the bytes of such a file held in memory (a file chosen but not yet in place).
bool openClientCredentials(ClientCredentials& credentials, const std::string& authXml,
                           const std::string& password, bool showErrors);

// The steps of the load, for its tests.

// The most of a credentials file that is read: a container with its chain, as Base64, is a few
// kilobytes.
inline constexpr std::size_t maxAuthXmlSize = 1024 * 1024;

// The text of the root's first child element "Data"; raises Exception with a message the
// operator can read when the file cannot be read (also anything but a regular file, a link
// followed, and a file longer than maxAuthXmlSize), is not well-formed, has no root element, no
// such child, or a "Data" that is not one plain text node.
std::string readAuthXmlData(const std::filesystem::path& path);
// The same for the file's bytes.
std::string authXmlData(const std::string& authXml);
// Decodes `dataText`, stores it in pkcs12Data, opens it with `password` and fills the
// credentials. Returns their `loaded`.
bool parsePkcs12(ClientCredentials& credentials, const std::string& dataText,
                 const std::string& password);
// Base64 of one line (no line breaks) to bytes; empty when nothing decodes.
std::vector<unsigned char> base64DecodeBio(const std::string& text);
// Sets vatId and cashRegisterId from a certificate's common name; an id whose marker ("VAT",
// "POKL") is missing from the name keeps its value.
void takeIdsFromCommonName(ClientCredentials& credentials, const std::string& commonName);
// PEM texts; empty when the object is missing or cannot be written.
std::string privateKeyToPem(EVP_PKEY* key);
std::string certificateToPem(X509* certificate);
