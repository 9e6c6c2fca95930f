// Makes the plug-in's two announcement requests with the Windows build's own
// code, for cases that the test on the build machine (BoundedRequestTest.cpp)
// writes into a file, and writes down what each did. The cases run a few at a
// time, each on a thread that stands for a host's message thread.
//
// usage: sornave_request_runner <case file> <result file> <threads> [<PEM file of an authority to trust>]
//
// The authority is added to the trusted roots of this (wine) prefix first; the
// system reads that store once per process, so cases that must not trust it
// run in a process of their own, before.
//
// A line of the case file: <name> <fetch|track> <service base address>,
// separated by tabs. Written for each case:
//   result <name> <milliseconds> <ids of the list afterwards, or ->

#include "announcements/AnnouncementService.h"

#include <windows.h>
#include <wincrypt.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct Case
{
    std::string name;
    bool isFetch = true;
    std::string baseUrl;

    double elapsedMs = 0.0;
    std::string ids;
};

// What the requests carry: spaces, an ampersand, a slash and a non-ASCII
// letter must arrive escaped, once.
constexpr const char* deviceFingerprint = "dev ice&x=1/\xc3\xa9";
constexpr const char* reportedId = "id with space&amp";
constexpr const char* reportedAction = "shown";

std::vector<Case> readCases (const char* path)
{
    std::vector<Case> cases;
    std::ifstream file (path);
    std::string line;

    while (std::getline (file, line))
    {
        std::istringstream fields (line);
        Case c;
        std::string kind;

        if (std::getline (fields, c.name, '\t') && std::getline (fields, kind, '\t')
            && std::getline (fields, c.baseUrl, '\t'))
        {
            c.isFetch = (kind == "fetch");
            cases.push_back (c);
        }
    }

    return cases;
}

void runCase (Case& c)
{
    sornave::AnnouncementService service;
    service.baseUrl = c.baseUrl;
    service.deviceFingerprint = juce::String (juce::CharPointer_UTF8 (deviceFingerprint));
    service.wallClockMs = [] { return (juce::int64) 1700000000000; };

    std::vector<Announcement> list { Announcement { "old", "t", "Old", "", "", "" } };
    juce::int64 lastFetchMs = 0;

    const auto start = juce::Time::getMillisecondCounterHiRes();

    if (c.isFetch)
        sornave::fetchAnnouncementsFrom (service, list, lastFetchMs);
    else
        sornave::sendAnnouncementEvent (service, reportedId, reportedAction);

    c.elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;

    for (auto& entry : list)
        c.ids += (c.ids.empty() ? "" : ",") + entry.id.toStdString();

    if (c.ids.empty())
        c.ids = "-";
}

/** Writes each case's line as soon as it has ended, so that a case that
    never ends is told apart from those that did. */
class ResultFile
{
public:
    explicit ResultFile (const char* path)
        : file (path)
    {}

    void write (const Case& c)
    {
        const std::lock_guard<std::mutex> guard (lock);
        file << "result\t" << c.name << "\t" << c.elapsedMs << "\t" << c.ids << std::endl;
    }

    bool good() const { return file.good(); }

private:
    std::mutex lock;
    std::ofstream file;
};

/** Runs the cases on `parallel` threads, each taking the next case when done. */
void runAll (std::vector<Case>& cases, int parallel, ResultFile& results)
{
    std::atomic<size_t> next { 0 };
    std::vector<std::thread> threads;

    for (int i = 0; i < parallel; ++i)
        threads.emplace_back ([&] {
            for (auto index = next++; index < cases.size(); index = next++)
            {
                runCase (cases[index]);
                results.write (cases[index]);
            }
        });

    for (auto& thread : threads)
        thread.join();
}

/** Adds the authority to the current user's trusted roots, which the
    system's certificate check then uses. */
bool trustAuthority (const char* pemPath)
{
    std::ifstream file (pemPath);
    const std::string pem ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    DWORD derSize = 0;

    if (pem.empty()
        || ! CryptStringToBinaryA (pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &derSize, nullptr, nullptr))
        return false;

    std::vector<BYTE> der (derSize);

    if (! CryptStringToBinaryA (pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &derSize, nullptr, nullptr))
        return false;

    const auto store = CertOpenStore (CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");

    if (store == nullptr)
        return false;

    const auto added = CertAddEncodedCertificateToStore (store, X509_ASN_ENCODING, der.data(), derSize,
                                                         CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    CertCloseStore (store, 0);
    return added != FALSE;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4 || std::atoi (argv[3]) < 1)
    {
        std::fprintf (stderr, "usage: sornave_request_runner <case file> <result file> <threads> [<authority PEM>]\n");
        return 2;
    }

    auto cases = readCases (argv[1]);

    if (cases.empty())
    {
        std::fprintf (stderr, "no cases in %s\n", argv[1]);
        return 2;
    }

    if (argc > 4 && ! trustAuthority (argv[4]))
    {
        std::fprintf (stderr, "cannot trust the authority in %s\n", argv[4]);
        return 3;
    }

    ResultFile results (argv[2]);
    runAll (cases, std::atoi (argv[3]), results);

    // WinHTTP may still be winding down requests that were given up on. Under
    // wine, ExitProcess stops those threads wherever they are and can then spin
    // for ever on a lock one of them held; ending the process outright cannot.
    TerminateProcess (GetCurrentProcess(), results.good() ? 0 : 4);
    return 4;
}
