/*
 * Runs the openssl command-line tool to make a test authority and a server certificate signed by
 * it, and hands out the paths of the resulting files. Each of the two getters owns a separate
 * temporary folder, built on its first call and kept in a function-local static. The paths stay
 * usable until that static is destroyed at process exit. If a build throws, the static remains
 * uninitialised and the next call tries again.
 */
#include "announcements/TestCertificates.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace announcementtest
{
namespace
{
namespace fs = std::filesystem;

// The server's names go at the end.
constexpr const char* openSslConfig = R"(
[req]
distinguished_name = dn
prompt = no
[dn]
CN = loopback test authority
[authority]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[server]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
authorityKeyIdentifier = keyid
subjectKeyIdentifier = hash
subjectAltName = )";

// Takes its arguments by value, because the program name is put in front and the full command is
// repeated in the error text.
void runOpenSsl (juce::StringArray arguments)
{
    arguments.insert (0, "openssl");
    juce::ChildProcess process;

    if (! process.start (arguments, juce::ChildProcess::wantStdErr | juce::ChildProcess::wantStdOut))
        throw std::runtime_error ("cannot start openssl (package openssl)");

    // Read before waiting: a child that fills the output pipe would block until someone reads it,
    // and would not finish.
    const auto output = process.readAllProcessOutput();

    if (! process.waitForProcessToFinish (30000) || process.getExitCode() != 0)
        throw std::runtime_error ("openssl failed: " + arguments.joinIntoString (" ").toStdString() + "\n"
                                  + output.toStdString());
}

/** The folder and its files, removed when the process ends. */
struct CertificateFolder
{
    /** A server certificate for `serverName`, with the names of `alternativeNames`
            (as openssl writes them: "IP:127.0.0.1"). */
    CertificateFolder (const char* serverName, const char* alternativeNames)
    {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string, which
        // afterwards holds the real path.
        auto pattern = (fs::temp_directory_path() / "sornave-test-tls-XXXXXX").string();

        if (mkdtemp (pattern.data()) == nullptr)
            throw std::runtime_error ("cannot make a temporary folder");

        folder = pattern;

        // The destructor does not run for an object whose constructor throws, so a failed build
        // has to remove its folder here.
        try
        {
            make (serverName, alternativeNames);
        }
        catch (...)
        {
            removeFolder();
            throw;
        }
    }

    ~CertificateFolder() { removeFolder(); }

    // The order matters: the authority's key and certificate must exist before they can sign the
    // server's request.
    void make (const std::string& serverName, const char* alternativeNames)
    {
        const auto in = [this] (const char* name) { return (folder / name).string(); };

        std::ofstream (in ("openssl.cnf")) << openSslConfig << alternativeNames << "\n";

        // With -nodes the keys are written unencrypted, so openssl does not stop to ask for a
        // passphrase.
        const juce::StringArray newKey { "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes" };

        juce::StringArray authority { "req",         "-x509",
                                      "-config",     in ("openssl.cnf"),
                                      "-extensions", "authority",
                                      "-subj",       "/CN=loopback test authority for " + serverName,
                                      "-days",       "2",
                                      "-keyout",     in ("authority.key"),
                                      "-out",        in ("authority.pem") };
        authority.addArray (newKey);
        runOpenSsl (authority);

        juce::StringArray request { "req",     "-new",
                                    "-config", in ("openssl.cnf"),
                                    "-subj",   "/CN=" + serverName,
                                    "-keyout", in ("server.key"),
                                    "-out",    in ("server.csr") };
        request.addArray (newKey);
        runOpenSsl (request);

        // The extensions, the host names among them, are added at signing from the [server]
        // section. A fixed serial number is enough, since each authority signs one certificate.
        runOpenSsl ({ "x509", "-req", "-in", in ("server.csr"), "-CA", in ("authority.pem"), "-CAkey",
                      in ("authority.key"), "-set_serial", "1", "-days", "2", "-extfile", in ("openssl.cnf"),
                      "-extensions", "server", "-out", in ("server.pem") });

        files.authorityFile = in ("authority.pem");
        files.serverCertificateFile = in ("server.pem");
        files.serverKeyFile = in ("server.key");
    }

    void removeFolder()
    {
        // The error_code overload reports failure without throwing, which matters in the
        // destructor and while another exception is being handled.
        std::error_code ignored;
        fs::remove_all (folder, ignored);
    }

    fs::path folder;
    TestCertificates files;
};
} // namespace

const TestCertificates& TestCertificates::get()
{
    static const CertificateFolder made ("127.0.0.1", "IP:127.0.0.1");
    return made.files;
}

const TestCertificates& TestCertificates::forLocalhost()
{
    // A build of its own, so a client that trusts the authority from get() does not thereby trust
    // this one.
    static const CertificateFolder made ("localhost", "DNS:localhost");
    return made.files;
}
} // namespace announcementtest
