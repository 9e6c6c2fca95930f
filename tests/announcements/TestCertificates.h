#pragma once

#include <string>

namespace announcementtest
{
/** A certificate authority and a server certificate for 127.0.0.1 signed by
    it, made with the openssl tool the first time they are asked for, in a
    temporary folder of this process that is removed when it exits. Only this
    process trusts the authority, by handing its file to the client. */
struct TestCertificates
{
    std::string authorityFile; // PEM
    std::string serverCertificateFile;
    std::string serverKeyFile;

    /** Throws when openssl is missing or fails. */
    static const TestCertificates& get();

    /** Another authority, and a server certificate that names the host
        localhost only: some TLS clients match a certificate's names against
        host names and never against addresses. */
    static const TestCertificates& forLocalhost();
};
} // namespace announcementtest
