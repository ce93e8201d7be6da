#pragma once
// Certificates for the QR-service tests, made once per test process with the openssl command:
// a CA; a server certificate for localhost / 127.0.0.1 signed by it; one for another host name;
// a second CA with a localhost certificate of its own (for the refusals); the register's client
// certificate (CN "VAT SK2020123456 POKL 88812345678") as PKCS#12 inside clientAuthData.xml, and
// a renewed one; a client certificate of the service side. No key material is kept in the
// repository.
#include <filesystem>
#include <string>

struct QrCertificates {
    std::filesystem::path dir;
    std::filesystem::path caPem;
    std::filesystem::path serverCert, serverKey;       // localhost, by caPem
    std::filesystem::path wrongHostCert, wrongHostKey; // elsewhere.example, by caPem
    std::filesystem::path otherCaPem;
    std::filesystem::path otherServerCert, otherServerKey; // localhost, by otherCaPem
    std::filesystem::path serviceCert, serviceKey;         // the service side's MQTT client
    std::filesystem::path clientKey;                       // the register's key (for checks)
    std::string clientAuthXml;                             // the file's text, password `password`
    std::string pkcs12;                                    // the container inside it
    std::string password = "Heslo-QR-1";
    // Renewed credentials of the same register under another cash-register id
    // (CN "VAT SK2020123456 POKL 88899999999"), the file under another password.
    std::string renewedAuthXml;
    std::string renewedPkcs12;
    std::string renewedPassword = "Heslo-QR-2";
    // The same renewed credentials under the first file's password (banks often keep it).
    std::string renewedSamePasswordAuthXml;
};

// Made on first use; ADD_FAILURE and empty paths when openssl fails.
const QrCertificates& qrCertificates();
