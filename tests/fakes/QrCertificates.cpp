/*
 * Makes the test certificates by running openssl, once per process and on first use. make()
 * creates two CAs, has them sign server and client certificates, packs client keys into PKCS#12
 * containers and wraps those in XML. The result's file paths and containers are filled in only
 * when every openssl run has succeeded. All callers share the one constant object and the folder
 * behind it.
 */
#include "fakes/QrCertificates.h"

#include "common/Base64.h"
#include "support/RunOpenssl.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Shared by both makers. Elliptic-curve keys are quick to generate, and -nodes leaves the key
// files unencrypted, so they load without a passphrase.
const std::vector<std::string> ecKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                        "-nodes"};

bool makeCa(const std::filesystem::path& base, const std::string& name) {
    // -x509 makes req write a self-signed certificate instead of a signing request.
    std::vector<std::string> args = {"req", "-x509"};
    args.insert(args.end(), ecKey.begin(), ecKey.end());
    args.insert(args.end(), {"-keyout", base.string() + ".key", "-out", base.string() + ".pem",
                             "-subj", "/CN=" + name, "-days", "2"});
    return runOpenssl(args);
}

// A certificate for `subject` signed by the CA at `ca` (.pem/.key), with the extensions given.
bool makeSigned(const std::filesystem::path& ca, const std::filesystem::path& base,
                const std::string& subject, const std::string& extensions) {
    std::vector<std::string> req = {"req"};
    req.insert(req.end(), ecKey.begin(), ecKey.end());
    req.insert(req.end(), {"-keyout", base.string() + ".key", "-out", base.string() + ".csr",
                           "-subj", subject});
    const std::string ext = base.string() + ".ext";
    // The extensions go in through a file at signing time, since x509 -req does not take them over
    // from the request by default.
    writeFileBytes(ext, extensions + "\n");
    // The order matters: the first run writes the key and the .csr that the second one signs.
    // -CAcreateserial makes the CA's serial number file when there is none yet.
    return runOpenssl(req) &&
           runOpenssl({"x509", "-req", "-in", base.string() + ".csr", "-CA", ca.string() + ".pem",
                       "-CAkey", ca.string() + ".key", "-CAcreateserial", "-out",
                       base.string() + ".pem", "-days", "2", "-extfile", ext});
}

// clientAuthData.xml around a container.
std::string authXml(const std::string& pkcs12) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<ClientAuthData>\r\n  <Data>" +
           base64Encode(reinterpret_cast<const unsigned char*>(pkcs12.data()),
                        static_cast<unsigned int>(pkcs12.size())) +
           "</Data>\r\n</ClientAuthData>\r\n";
}

QrCertificates make() {
    // Static because the result holds paths into this folder, which are read long after make() has
    // returned.
    static TempDir folder; // lives as long as the process
    QrCertificates c;
    c.dir = folder.path();
    const auto at = [&](const char* name) {
        return c.dir / name;
    };
    const std::string serverExt = "subjectAltName=DNS:localhost,IP:127.0.0.1\n"
                                  "extendedKeyUsage=serverAuth";
    const std::string clientExt = "extendedKeyUsage=clientAuth";
    // Each step needs files of earlier ones, so the CAs come first and the chain stops at the
    // first failure. The two bad servers are each wrong in one way: "wronghost" is signed by the
    // right CA under another name, "otherserver" has the right name but the other CA.
    const bool ok =
        makeCa(at("ca"), "Lumira Test CA") && makeCa(at("otherca"), "Other Test CA") &&
        makeSigned(at("ca"), at("server"), "/CN=localhost", serverExt) &&
        makeSigned(at("ca"), at("wronghost"), "/CN=elsewhere.example",
                   "subjectAltName=DNS:elsewhere.example\nextendedKeyUsage=serverAuth") &&
        makeSigned(at("otherca"), at("otherserver"), "/CN=localhost", serverExt) &&
        makeSigned(at("ca"), at("service"), "/CN=miravo-service", clientExt) &&
        makeSigned(at("ca"), at("client"), "/CN=VAT SK2020123456 POKL 88812345678", clientExt) &&
        runOpenssl({"pkcs12", "-export", "-inkey", at("client.key").string(), "-in",
                    at("client.pem").string(), "-passout", "pass:" + c.password, "-out",
                    at("client.p12").string()}) &&
        makeSigned(at("ca"), at("renewed"), "/CN=VAT SK2020123456 POKL 88899999999", clientExt) &&
        runOpenssl({"pkcs12", "-export", "-inkey", at("renewed.key").string(), "-in",
                    at("renewed.pem").string(), "-passout", "pass:" + c.renewedPassword, "-out",
                    at("renewed.p12").string()}) &&
        runOpenssl({"pkcs12", "-export", "-inkey", at("renewed.key").string(), "-in",
                    at("renewed.pem").string(), "-passout", "pass:" + c.password, "-out",
                    at("renewed-same.p12").string()});
    if (!ok) {
        // ADD_FAILURE marks the test as failed but does not end it, so the caller goes on with a
        // result whose paths are unset.
        ADD_FAILURE() << "openssl could not make the test certificates";
        return c;
    }
    c.caPem = at("ca.pem");
    c.serverCert = at("server.pem");
    c.serverKey = at("server.key");
    c.wrongHostCert = at("wronghost.pem");
    c.wrongHostKey = at("wronghost.key");
    c.otherCaPem = at("otherca.pem");
    c.otherServerCert = at("otherserver.pem");
    c.otherServerKey = at("otherserver.key");
    c.serviceCert = at("service.pem");
    c.serviceKey = at("service.key");
    c.clientKey = at("client.key");
    c.pkcs12 = readFileBytes(at("client.p12"));
    c.clientAuthXml = authXml(c.pkcs12);
    c.renewedPkcs12 = readFileBytes(at("renewed.p12"));
    c.renewedAuthXml = authXml(c.renewedPkcs12);
    // The same key and certificate as in renewedPkcs12, but packed under the first password, for a
    // renewal that leaves the password unchanged.
    c.renewedSamePasswordAuthXml = authXml(readFileBytes(at("renewed-same.p12")));
    return c;
}

} // namespace

const QrCertificates& qrCertificates() {
    // Initialised by the first call; C++ makes other threads that arrive meanwhile wait. A failed
    // attempt is kept as well and not repeated.
    static const QrCertificates certificates = make();
    return certificates;
}
