#include "common/ClientCredentials.h"

#include "common/OpenSslProviders.h"
#include "platform/MessageBox.h"
#include "platform/OwnFile.h"
#include "shared/CodePage.h"
#include "shared/Exceptioncorvane.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>

namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free_all(bio); }
};
struct Pkcs12Free {
    void operator()(PKCS12* p12) const { PKCS12_free(p12); }
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct X509StackFree {
    void operator()(STACK_OF(X509) * certs) const { sk_X509_pop_free(certs, X509_free); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

void wipe(std::string& secret) {
    if (!secret.empty()) {
        OPENSSL_cleanse(secret.data(), secret.size());
    }
    secret.clear();
}

// The one place that shows the loader's warning; the box belongs to the application window.
void showCredentialsWarning(const QString& text) {
    messageBoxService().show(nullptr, QStringLiteral("Načítanie certifikátu pkcs12"), text,
                             MB_OK | MB_ICONWARNING | MB_TOPMOST);
}

// The text of a memory BIO, or empty.
std::string bioText(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    if (length <= 0 || data == nullptr) {
        return {};
    }
    return std::string(data, static_cast<std::size_t>(length));
}

void trimEnd(std::string& text) {
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) {
        text.pop_back();
    }
}

void firstBlankToDash(std::string& text) {
    const std::size_t blank = text.find(' ');
    if (blank != std::string::npos) {
        text[blank] = '-';
    }
}

// Blank by its characters. The reader's own whitespace flag only says how the text was written:
// a blank given as a character reference ("&#32;") does not count as whitespace there.
bool isBlankText(QStringView text) {
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; });
}

std::string commonNameOf(X509* certificate) {
    X509_NAME* subject = X509_get_subject_name(certificate);
    if (subject == nullptr) {
        return {};
    }
    std::array<char, 256> buffer{};
    const int length = X509_NAME_get_text_by_NID(subject, NID_commonName, buffer.data(),
                                                 static_cast<int>(buffer.size()));
    if (length <= 0) {
        return {};
    }
    return std::string(buffer.data(), std::min<std::size_t>(length, buffer.size() - 1));
}

struct OpenedContainer {
    bool ok = false;
    std::unique_ptr<EVP_PKEY, KeyFree> key;
    std::unique_ptr<X509, X509Free> certificate;
    std::unique_ptr<STACK_OF(X509), X509StackFree> others;
};

// The container's key and certificates when `password` opens it; the error queue is left empty.
OpenedContainer openContainer(PKCS12* container, const std::string& password) {
    EVP_PKEY* rawKey = nullptr;
    X509* rawCertificate = nullptr;
    STACK_OF(X509)* rawOthers = nullptr;
    OpenedContainer opened;
    opened.ok =
        PKCS12_parse(container, password.c_str(), &rawKey, &rawCertificate, &rawOthers) == 1;
    opened.key.reset(rawKey);
    opened.certificate.reset(rawCertificate);
    opened.others.reset(rawOthers);
    ERR_clear_error();
    return opened;
}

} // namespace

void ClientCredentials::reset() {
    wipe(keyPem);
    certPem.clear();
    pkcs12Data.clear();
    vatId.clear();
    cashRegisterId.clear();
    loaded = false;
}

std::vector<unsigned char> base64DecodeBio(const std::string& text) {
    if (text.empty() || text.size() > INT_MAX) {
        return {};
    }
    BioPtr chain(BIO_new(BIO_f_base64()));
    BIO* source = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    if (!chain || source == nullptr) {
        BIO_free(source);
        return {};
    }
    BIO_push(chain.get(), source);
    // The whole text is one Base64 line: a text broken into lines does not decode.
    BIO_set_flags(chain.get(), BIO_FLAGS_BASE64_NO_NL);
    std::vector<unsigned char> bytes(text.size(), 0);
    std::size_t total = 0;
    for (;;) {
        const int n =
            BIO_read(chain.get(), bytes.data() + total, static_cast<int>(bytes.size() - total));
        if (n <= 0) {
            break;
        }
        total += static_cast<std::size_t>(n);
    }
    bytes.resize(total);
    ERR_clear_error();
    return bytes;
}

std::string privateKeyToPem(EVP_PKEY* key) {
    if (key == nullptr) {
        return {};
    }
    // Secure memory: the buffer is wiped when the BIO goes.
    const BioPtr bio(BIO_new(BIO_s_secmem()));
    if (!bio ||
        PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        return {};
    }
    return bioText(bio.get());
}

std::string certificateToPem(X509* certificate) {
    if (certificate == nullptr) {
        return {};
    }
    const BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), certificate) != 1) {
        return {};
    }
    return bioText(bio.get());
}

void takeIdsFromCommonName(ClientCredentials& credentials, const std::string& commonName) {
    const std::size_t vat = commonName.find("VAT");
    const std::size_t pokl = commonName.find("POKL");
    if (vat != std::string::npos) {
        // The VAT id runs up to "POKL"; without "POKL" after it, it is empty.
        std::string id;
        if (pokl != std::string::npos && pokl > vat) {
            id = commonName.substr(vat, pokl - vat);
        }
        trimEnd(id);
        firstBlankToDash(id);
        credentials.vatId = id;
    }
    if (pokl != std::string::npos) {
        // Blank first, trimming second: "POKL5   " gives "POKL5-".
        std::string id = commonName.substr(pokl);
        firstBlankToDash(id);
        trimEnd(id);
        credentials.cashRegisterId = id;
    }
}

bool parsePkcs12(ClientCredentials& credentials, const std::string& dataText,
                 const std::string& password) {
    credentials.loaded = false;
    const std::vector<unsigned char> der = base64DecodeBio(dataText);
    credentials.pkcs12Data.assign(der.begin(), der.end());
    if (der.empty()) {
        return false;
    }
    loadOpenSslProviders();

    const BioPtr bio(BIO_new_mem_buf(der.data(), static_cast<int>(der.size())));
    if (!bio) {
        return false;
    }
    const std::unique_ptr<PKCS12, Pkcs12Free> container(d2i_PKCS12_bio(bio.get(), nullptr));
    if (!container) {
        ERR_clear_error();
        return false;
    }
    // The password is Windows-1250 text, while OpenSSL reads a PKCS#12 password as UTF-8 (as its
    // own tools write it): a password with letters beyond ASCII only opens a container made
    // that way in its UTF-8 form. A container made with the raw 8-bit bytes opens with those.
    std::string utf8Password = codepage::cp1250ToUtf8(password);
    OpenedContainer opened = openContainer(container.get(), utf8Password);
    if (!opened.ok && utf8Password != password) {
        opened = openContainer(container.get(), password);
    }
    wipe(utf8Password);
    if (!opened.ok) {
        return false;
    }

    std::string newKeyPem = privateKeyToPem(opened.key.get());
    wipe(credentials.keyPem);
    credentials.keyPem = std::move(newKeyPem);
    credentials.certPem = certificateToPem(opened.certificate.get());
    const std::string commonName =
        opened.certificate ? commonNameOf(opened.certificate.get()) : std::string();
    credentials.loaded = true;
    takeIdsFromCommonName(credentials, commonName);
    ERR_clear_error();
    return true;
}

std::string readAuthXmlData(const std::filesystem::path& path) {
    // A link is followed (an installation may keep the file elsewhere), but what it names must
    // be a regular file of a credentials file's size: a FIFO would hold the caller for good, a
    // device never ends.
    std::string bytes;
    std::string error;
    if (readOwnFile(path, bytes, error, maxAuthXmlSize, AtLink::Follow) != OwnFileRead::Read) {
        throw Exception(QStringLiteral("Súbor s certifikátom sa nedá prečítať."));
    }
    return authXmlData(bytes);
}

std::string authXmlData(const std::string& bytes) {
    QXmlStreamReader xml(QByteArray::fromStdString(bytes));
    int depth = 0; // elements open around the reader's position
    bool sawRoot = false;
    bool found = false;    // the root's first child element "Data" was met
    bool inData = false;   // inside that element
    int children = 0;      // its child nodes
    bool inText = false;   // the last of them is a text node still growing
    bool plainText = true; // no element or CDATA among them
    QString text;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (depth == 0) {
                sawRoot = true;
            } else if (inData && depth == 2) {
                ++children;
                inText = false;
                plainText = false;
            } else if (depth == 1 && !found && xml.qualifiedName() == u"Data") {
                found = true;
                inData = true;
            }
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            if (inData && depth == 1) {
                inData = false;
            }
            break;
        case QXmlStreamReader::Characters:
            if (!inData || depth != 2) {
                break;
            }
            if (xml.isCDATA()) {
                ++children;
                inText = false;
                plainText = false;
            } else if (!isBlankText(xml.text())) {
                // Blanks between other nodes are layout, not a node of their own.
                if (!inText) {
                    ++children;
                    inText = true;
                }
                text += xml.text();
            } else if (inText) {
                text += xml.text();
            }
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
        case QXmlStreamReader::EntityReference:
            if (inData && depth == 2) {
                ++children;
                inText = false;
            }
            break;
        default:
            break;
        }
    }
    if (xml.hasError()) {
        if (!sawRoot && xml.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
            throw Exception(QStringLiteral("Poškodený XML súbor s certifikátom"));
        }
        throw Exception(QStringLiteral("Chybný XML súbor s certifikátom: %1 (riadok %2, stĺpec %3)")
                            .arg(xml.errorString())
                            .arg(xml.lineNumber())
                            .arg(xml.columnNumber()));
    }
    if (!found) {
        throw Exception(QStringLiteral("Uzol 'Data' sa v XML súbore s certifikátom nenašiel."));
    }
    if (children != 1 || !plainText || !inText) {
        throw Exception(QStringLiteral("XML dáta neobsahuje uzol 'Data'"));
    }
    return codepage::qStringToAnsi(text);
}

namespace {

// Opens the container that `dataText` gives; a file that cannot be read or parsed is shown with
// the loader's warning when `showErrors` is set.
template <class DataText>
bool openWith(ClientCredentials& credentials, const DataText& dataText, const std::string& password,
              bool showErrors) {
    credentials.loaded = false;
    try {
        parsePkcs12(credentials, dataText(), password);
    } catch (const Exception& e) {
        if (showErrors) {
            showCredentialsWarning(e.message());
        }
    }
    return credentials.loaded;
}

} // namespace

bool loadClientCredentials(ClientCredentials& credentials, const std::filesystem::path& path,
                           const std::string& password, bool showErrors) {
    credentials.loaded = false;
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        return false;
    }
    return openWith(
        credentials, [&path] { return readAuthXmlData(path); }, password, showErrors);
}

bool openClientCredentials(ClientCredentials& credentials, const std::string& authXml,
                           const std::string& password, bool showErrors) {
    return openWith(
        credentials, [&authXml] { return authXmlData(authXml); }, password, showErrors);
}
