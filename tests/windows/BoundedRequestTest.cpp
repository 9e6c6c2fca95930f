// The Windows build's announcement requests, made by its own code under wine
// (RequestRunner.cpp) against hostile servers on 127.0.0.1: each ends within
// its bound whatever the server does, follows no redirect, and reads only a
// whole reply from a server it trusts. All cases run under wine, a few at a
// time, before the first test (run-requests.sh makes the prefix); the tests
// then look at what each case did and what its server saw. The measured times
// go to the output.
#include "announcements/HostileServers.h"
#include "announcements/TestCertificates.h"
#include "announcements/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program. runLogged() hands it to the child, which is how
// WINEPREFIX and the cleared proxy variables reach wine.
extern char** environ;

using namespace announcementtest;

namespace
{
// The time-outs are 2000 ms for a fetch and 1000 ms for a report; the two bounds leave 500 ms
// above them.
constexpr double fetchBoundMs = 2500.0;
constexpr double trackBoundMs = 1500.0;

// Each request is held for (nearly) its whole time-out, not given up early.
constexpr double fetchAtLeastMs = 1500.0;
// Also used from the other side: a report whose reply headers are in must end before this.
constexpr double trackAtLeastMs = 700.0;

// What the runner sends as the device and in every report.
const juce::String runnerFingerprint (juce::CharPointer_UTF8 ("dev ice&x=1/\xc3\xa9"));
// The form expected in the raw query: a space becomes %20 and not a plus sign, and é goes out as
// its two UTF-8 bytes, %C3%A9.
const juce::String escapedRunnerFingerprint ("dev%20ice%26x%3D1%2F%C3%A9");
// Holds a literal &amp: the ampersand must arrive as %26, or the server would see the id end there
// and another field begin.
const juce::String reportedId ("id with space&amp");

// A fetch reads the announcement list; a report (track) sends fields and has no use for the
// reply's body. Both go out as GET.
enum class Request
{
    fetch,
    track
};

/** Plain http, or TLS with a certificate for localhost: wine's certificate
    check matches a certificate's host names and never its addresses. */
enum class Link
{
    plain,
    tls
};

// Cases the runner makes at the same time. Mostly they wait, but wine's TLS
// costs some processor time for every open connection.
constexpr int parallelCases = 8;
// Applies to one whole runner process, not to one case; run() starts two of them.
constexpr int runTimeLimitMs = 60000;

/** Whether the runner trusts the test authority when it makes the request. */
enum Phase
{
    // The numbers become part of the file names: cases-0.txt and results-0.txt, then cases-1.txt
    // and results-1.txt.
    untrusted = 0,
    trusted = 1
};

const char* nameOf (Link link) { return link == Link::tls ? "Tls" : "Plain"; }
const char* pathOf (Request request) { return request == Request::fetch ? fetchPath : trackPath; }

// One request and its outcome. WineRun::add() fills the first four fields, and readResults() the
// rest once the runner has ended; until then `ran` is false.
struct Case
{
    Request request = Request::fetch;
    Phase phase = trusted;
    juce::String baseUrl;
    // Owned by WineRun. Null for the case without a server, so a test on that case must not follow
    // it.
    LoopbackServer* server = nullptr;

    bool ran = false;
    double elapsedMs = 0.0;
    juce::String ids; // the list afterwards, comma-separated

    // "old" is what remains when a fetch took nothing from its reply; a list that was read shows
    // that reply's ids instead, such as "arrived".
    bool keptTheList() const { return ids == "old"; }
};

/** Runs a program with its output going to a file; its exit code, or -1 when
    it could not start, died or ran past the time limit. */
int runLogged (const juce::StringArray& arguments, const juce::File& log, int timeLimitMs)
{
    // All strings are stored before the first pointer is taken, since a growing vector moves them
    // and short strings keep their characters inside themselves.
    std::vector<std::string> strings;
    std::vector<char*> argv;

    for (auto& argument : arguments)
        strings.push_back (argument.toStdString());

    for (auto& s : strings)
        argv.push_back (s.data());

    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // Append, as the two phases write to one log and the second must not wipe out the first.
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, log.getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addclose (&actions, STDIN_FILENO);

    pid_t child = 0;
    // Looks the program up in PATH, which the bare name wine needs. The actions can be destroyed
    // once the call returns.
    const auto started = posix_spawnp (&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);

    if (! started)
        return -1;

    const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + timeLimitMs;

    for (;;)
    {
        int status = 0;

        // Asks without blocking, so that the time limit below can take effect. A child ended by a
        // signal has no exit code and counts as -1.
        if (waitpid (child, &status, WNOHANG) == child)
            return WIFEXITED (status) ? WEXITSTATUS (status) : -1;

        if (juce::Time::getMillisecondCounterHiRes() > giveUpAt)
        {
            kill (child, SIGKILL);
            // A killed child stays behind as a zombie until it has been waited for.
            waitpid (child, &status, 0);
            return -1;
        }

        // The exit is noticed up to about 20 ms late. The cases' own times come from the runner's
        // result file and are not affected.
        juce::Thread::sleep (20);
    }
}

// An empty value counts as not set. The exception stops the run before wine is started with a path
// that is missing.
juce::String requiredVariable (const char* name)
{
    const auto* value = std::getenv (name);

    if (value == nullptr || *value == 0)
        throw std::runtime_error (std::string (name) + " is not set (run-requests.sh sets it)");

    return value;
}

/** Wine reads Unix paths through its drive Z:. */
juce::String windowsPath (const juce::File& file) { return "Z:" + file.getFullPathName(); }

/** Every case's server, and what the runner reported for it. */
class WineRun
{
public:
    ~WineRun()
    {
        // Each server takes up to one poll interval to stop: stop them side by side.
        std::vector<std::thread> stoppers;

        // Each thread takes its server over and destroys it; the lambda is mutable because reset()
        // changes what it captured.
        for (auto& server : servers)
            stoppers.emplace_back ([owned = std::move (server)]() mutable { owned.reset(); });

        // A std::thread destroyed while joinable ends the program, and the servers must be gone
        // before the destructor returns.
        for (auto& stopper : stoppers)
            stopper.join();
    }

    // The servers are held by pointer, so the returned reference, and the pointers kept in cases,
    // stay valid while the vector grows.
    LoopbackServer& newServer (Link link)
    {
        if (link == Link::tls)
            servers.push_back (std::make_unique<LoopbackServer> (TestCertificates::forLocalhost()));
        else
            servers.push_back (std::make_unique<LoopbackServer> (LoopbackServer::Transport::plain));

        return *servers.back();
    }

    static juce::String baseUrlOf (const LoopbackServer& server)
    {
        return server.usesTls() ? "https://localhost:" + juce::String (server.getPort()) : server.baseUrl();
    }

    Case& add (const juce::String& name, Request request, LoopbackServer& server, Phase phase = trusted)
    {
        return add (name, request, baseUrlOf (server), &server, phase);
    }

    // Registers a case under its name. Adding a name again replaces its request and server but
    // keeps its place in the order. A std::map does not move its entries, so the returned
    // reference outlasts later additions.
    Case& add (const juce::String& name, Request request, const juce::String& baseUrl, LoopbackServer* server,
               Phase phase = trusted)
    {
        if (cases.count (name) == 0)
            order.push_back (name);

        auto& c = cases[name];
        c.request = request;
        c.phase = phase;
        c.baseUrl = baseUrl;
        c.server = server;
        return c;
    }

    // Uses find() and throws, where the map's own operator would add an empty case and hide a
    // misspelt name.
    const Case& operator[] (const juce::String& name) const
    {
        const auto found = cases.find (name);

        if (found == cases.end())
            throw std::logic_error ("no case " + name.toStdString());

        return found->second;
    }

    /** The cases whose names start with `prefix`, by name. */
    std::vector<std::pair<juce::String, const Case*>> casesStartingWith (const juce::String& prefix) const
    {
        std::vector<std::pair<juce::String, const Case*>> matching;

        for (auto& [name, c] : cases)
            if (name.startsWith (prefix))
                matching.emplace_back (name, &c);

        return matching;
    }

    /** Runs every case under wine, in the prefix that run-requests.sh made:
        first those that must find the test authority unknown, then, in a
        second process that trusts it, the others. */
    void run()
    {
        const juce::File workDir (requiredVariable ("SORNAVE_REQUEST_WORK_DIR"));
        const auto log = workDir.getChildFile ("wine.log");
        log.deleteFile();
        // Called for its check alone: without the variable, wine would fall back to the user's
        // default prefix.
        requiredVariable ("WINEPREFIX"); // the prefix of run-requests.sh

        // No proxy between the runner and the servers.
        for (auto* variable : { "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY" })
            unsetenv (variable);

        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto authority = windowsPath (juce::File (TestCertificates::forLocalhost().authorityFile));
        std::string failure;

        for (auto phase : { untrusted, trusted })
        {
            const auto caseFile = workDir.getChildFile ("cases-" + juce::String ((int) phase) + ".txt");
            const auto resultFile = workDir.getChildFile ("results-" + juce::String ((int) phase) + ".txt");
            // One line per case: name, kind of request and base URL, with tabs between. Names must
            // therefore hold no tab or line break; the runner gives the name back to say which
            // case a result belongs to.
            juce::String lines;

            // In the order they were added: the long ones first.
            for (auto& name : order)
                if (const auto& c = cases[name]; c.phase == phase)
                    lines << name << "\t" << (c.request == Request::fetch ? "fetch" : "track") << "\t" << c.baseUrl
                          << "\n";

            caseFile.replaceWithText (lines);
            // Otherwise a runner that never wrote its file would leave an earlier run's results to
            // be read as new.
            resultFile.deleteFile();

            juce::StringArray command { "wine", requiredVariable ("SORNAVE_REQUEST_RUNNER"), windowsPath (caseFile),
                                        windowsPath (resultFile), juce::String (parallelCases) };

            // The extra argument is what sets the two phases apart for the runner; in the first
            // one the test authority is not named to it.
            if (phase == trusted)
                command.add (authority);

            // Every case has ended long before this, unless one never does.
            const auto phaseStart = juce::Time::getMillisecondCounterHiRes();

            // The failure is noted and not thrown, so the next phase still runs and the finished
            // cases are still read.
            if (const auto exitCode = runLogged (command, log, runTimeLimitMs); exitCode != 0)
                failure += "the runner failed or ran out of time (exit " + std::to_string (exitCode) + ")\n";

            std::printf ("[ measured ] wine run %s: %.0f ms\n",
                         phase == trusted ? "trusting the test authority" : "(with a new prefix)",
                         millisecondsSince (phaseStart));

            readResults (resultFile);
        }

        std::printf ("[ measured ] the wine runs (new prefix and every case): %.0f ms\n", millisecondsSince (start));

        // The cases that did end are still looked at.
        if (! failure.empty())
            ADD_FAILURE() << failure << log.loadFileAsString();
    }

private:
    // Takes lines of the form result, name, milliseconds and ids, split at tabs. Other lines are
    // passed over, and so are names that were never added; a case without a line keeps `ran`
    // false, which endedInTime() reports.
    void readResults (const juce::File& resultFile)
    {
        juce::StringArray lines;
        resultFile.readLines (lines);

        for (auto& line : lines)
        {
            const auto fields = juce::StringArray::fromTokens (line, "\t", {});

            if (fields.size() != 4 || fields[0] != "result")
                continue;

            if (const auto found = cases.find (fields[1]); found != cases.end())
            {
                found->second.ran = true;
                found->second.elapsedMs = fields[2].getDoubleValue();
                found->second.ids = fields[3];
            }
        }
    }

    std::vector<std::unique_ptr<LoopbackServer>> servers;
    // Sorted by name, for lookup; `order` beside it keeps the order of adding, which the case
    // files follow.
    std::map<juce::String, Case> cases;
    std::vector<juce::String> order;
};

//==============================================================================
const juce::String stallPrefix ("Stall/");

// Used both to add a case and to find it, so the two cannot drift apart. A report over TLS is
// named Stall/Tls/, then the stall's name, then /track.
juce::String stallCaseName (Link link, const Stall& stall, Request request)
{
    return stallPrefix + nameOf (link) + "/" + stall.name + (request == Request::fetch ? "/fetch" : "/track");
}

void arrangeStalls (WineRun& run)
{
    for (auto link : { Link::plain, Link::tls })
        for (auto& stall : hostileServers())
            for (auto request : { Request::fetch, Request::track })
            {
                // A server per case, so that its count of connections and requests belongs to one
                // request alone.
                auto& server = run.newServer (link);
                stall.arrange (server, pathOf (request));
                run.add (stallCaseName (link, stall, request), request, server);
            }
}

/** Servers that a followed redirect would reach, each with a readable list. */
struct RedirectTargets
{
    explicit RedirectTargets (WineRun& run)
        : plain (run.newServer (Link::plain)),
          tls (run.newServer (Link::tls))
    {
        for (auto* other : { &plain, &tls })
        {
            other->replyTo (fetchPath, okReply (replyJson ({ entryJson ("followed") })));
            other->replyTo (trackPath, okReply (replyJson ({ entryJson ("followed") })));
        }

        localFile.getFile().replaceWithText (replyJson ({ entryJson ("from-disk") }));
    }

    // Covers other schemes, other servers, a local file and the origin itself. The first three
    // addresses lead to servers whose connections are counted. A followed file address would show
    // as "from-disk" in the list, and the path as a request for elsewherePath on the origin.
    std::vector<std::pair<const char*, juce::String>> targets() const
    {
        return { { "http", plain.baseUrl() + fetchPath },
                 { "https", WineRun::baseUrlOf (tls) + fetchPath }, // trusted, were it reached
                 { "ftp", "ftp://127.0.0.1:" + juce::String (plain.getPort()) + "/announcements.json" },
                 { "file", juce::URL (localFile.getFile()).toString (false) },
                 { "path", "/api/announcements/elsewhere" } }; // the same server
    }

    size_t connections() const { return plain.numConnections() + tls.numConnections(); }

    LoopbackServer& plain;
    LoopbackServer& tls;
    juce::TemporaryFile localFile { ".json" };
};

// Refers to servers owned by the WineRun, so it has to be released first; TearDown() does so.
std::unique_ptr<RedirectTargets> redirectTargets;

const juce::String redirectPrefix ("Redirect/");
const juce::String elsewherePath ("/api/announcements/elsewhere");

// Makes 2 links × 5 statuses × 5 targets × 2 requests = 100 cases, then one chain of hops per
// link.
void arrangeRedirects (WineRun& run)
{
    redirectTargets = std::make_unique<RedirectTargets> (run);

    for (auto link : { Link::plain, Link::tls })
        for (const auto status : { 301, 302, 303, 307, 308 })
            for (auto& [targetName, target] : redirectTargets->targets())
                for (auto request : { Request::fetch, Request::track })
                {
                    auto& origin = run.newServer (link);

                    // The redirect's own body would pass for a list too.
                    auto redirect = okReply (replyJson ({ entryJson ("in-redirect-body") }));
                    redirect.status = status;
                    redirect.location = target;
                    origin.replyTo (pathOf (request), redirect);
                    // For the target that is a bare path, the origin itself answers with a
                    // readable list, so a followed redirect would change the list.
                    origin.replyTo (elsewherePath, okReply (replyJson ({ entryJson ("followed") })));

                    run.add (redirectPrefix + nameOf (link) + "/" + juce::String (status) + "/" + targetName
                                 + (request == Request::fetch ? "/fetch" : "/track"),
                             request, origin);
                }

    // Followed, this chain would take 6 × 600 ms and end in a readable list.
    for (auto link : { Link::plain, Link::tls })
    {
        auto& origin = run.newServer (link);
        origin.stallEveryConnection (300);
        // Those 3600 ms are more than the 2500 ms bound, so a time limit that started afresh at
        // each hop would show.
        arrangeRedirectChain (origin, fetchPath, 5, 300, okReply (replyJson ({ entryJson ("followed") })));
        run.add (juce::String ("FiveHopChain/") + nameOf (link), Request::fetch, origin);
    }
}

// Pads a valid reply to exactly `bytes`. The added field costs 9 bytes besides its spaces: 8 for
// the comma, the name, the colon and the opening quote, 1 for the closing quote. With a body of
// 200 bytes and a target of 262144, the padding is 261944 and 261935 spaces go in. The type field
// must occur once in the body, as replace() changes every match.
juce::String replyOfSize (size_t bytes)
{
    const auto body = replyJson ({ entryJson ("big") });
    const auto padding = (int) bytes - (int) body.getNumBytesAsUTF8();
    return body.replace ("\"type\":\"news\"",
                         "\"type\":\"news\",\"pad\":\"" + juce::String::repeatedString (" ", padding - 9) + "\"");
}

void arrangeReplies (WineRun& run)
{
    for (auto link : { Link::plain, Link::tls })
    {
        auto& server = run.newServer (link);
        server.replyTo (fetchPath, readableReply());
        run.add (juce::String ("Read/") + nameOf (link) + "/fetch", Request::fetch, server);

        auto& trackServer = run.newServer (link);
        trackServer.replyTo (trackPath, readableReply());
        run.add (juce::String ("Read/") + nameOf (link) + "/track", Request::track, trackServer);
    }

    auto& failing = run.newServer (Link::plain);
    auto failed = readableReply();
    failed.status = 500;
    failing.replyTo (fetchPath, failed);
    run.add ("Read/ErrorStatus", Request::fetch, failing);

    auto& timely = run.newServer (Link::tls);
    arrangeSlowButTimelyReply (timely, fetchPath);
    run.add ("Read/SlowButTimelyTls", Request::fetch, timely);

    struct Sized
    {
        const char* name;
        size_t bytes;
    };

    // The two sizes, 262144 and 262145 bytes, lie on either side of the limit, so a comparison
    // that is off by one shows.
    for (const auto& sized : { Sized { "AtTheCap", 256 * 1024 }, Sized { "OneByteOverTheCap", 256 * 1024 + 1 } })
    {
        auto& server = run.newServer (Link::plain);
        server.replyTo (fetchPath, okReply (replyOfSize (sized.bytes)));
        run.add (juce::String ("Size/") + sized.name, Request::fetch, server);
    }

    auto& endless = run.newServer (Link::plain);
    // The list is complete before the flood begins and the last string never closes: a reader that
    // took what had come so far could find "never".
    auto flood = okReply ("{\"announcements\":[" + entryJson ("never") + "],\"more\":\"");
    flood.endlessBody = true;
    endless.replyTo (fetchPath, flood);
    run.add ("Size/EndlessBody", Request::fetch, endless);

    auto& cut = run.newServer (Link::plain);
    auto cutReply = readableReply();
    cutReply.cutShort = true;
    cut.replyTo (fetchPath, cutReply);
    run.add ("Size/CutShort", Request::fetch, cut);

    run.add ("NoServer", Request::fetch, LoopbackServer::addressWithoutServer(), nullptr);
}

const juce::String untrustedPrefix ("Untrusted/");

void arrangeUntrusted (WineRun& run)
{
    for (auto request : { Request::fetch, Request::track })
    {
        const juce::String suffix (request == Request::fetch ? "/fetch" : "/track");

        // Before the runner trusts the test authority, only the system's are known.
        auto& early = run.newServer (Link::tls);
        early.replyTo (pathOf (request), readableReply());
        // The one kind of case that belongs to the first phase.
        run.add (untrustedPrefix + "UnknownAuthority" + suffix, request, early, untrusted);

        // The certificate names localhost, not the address asked for.
        auto& misnamed = run.newServer (Link::tls);
        // Runs in the trusted phase, so the authority is known and the host name is what has to
        // fail.
        misnamed.replyTo (pathOf (request), readableReply());
        run.add (untrustedPrefix + "AddressNotNamed" + suffix, request,
                 "https://127.0.0.1:" + juce::String (misnamed.getPort()), &misnamed);
    }
}

WineRun* theRun = nullptr;

class WineRunEnvironment : public ::testing::Environment
{
public:
    // GoogleTest calls this once before the first test. The stalls are added first, which puts
    // them at the head of the case file. theRun is set last: if run() throws, it stays null and
    // results() refuses to answer.
    void SetUp() override
    {
        run = std::make_unique<WineRun>();
        arrangeStalls (*run);
        arrangeRedirects (*run);
        arrangeReplies (*run);
        arrangeUntrusted (*run);
        run->run();
        theRun = run.get();
    }

    void TearDown() override
    {
        theRun = nullptr;
        redirectTargets.reset();
        run.reset();
    }

private:
    std::unique_ptr<WineRun> run;
};

// Registered while statics are initialised, before main() starts the tests. GoogleTest takes
// ownership and deletes the environment, so nothing here may.
[[maybe_unused]] const auto* environment = ::testing::AddGlobalTestEnvironment (new WineRunEnvironment);

const WineRun& results()
{
    if (theRun == nullptr)
        throw std::logic_error ("the wine run did not take place");

    return *theRun;
}

/** A case the runner never finished fails here, and is not looked at further. */
bool endedInTime (const Case& c)
{
    EXPECT_TRUE (c.ran) << "no result within " << runTimeLimitMs << " ms: it hung, or waited behind cases that hung";
    return c.ran;
}

void printMeasured (const juce::String& name, const Case& c)
{
    std::printf ("[ measured ] %s: %.0f ms\n", name.toRawUTF8(), c.elapsedMs);
}
} // namespace

/** Calls `check` with every stall case of the request that ended, inside a
    trace of its name. */
template <typename Check>
void forEachStall (Request request, Check check)
{
    for (auto link : { Link::plain, Link::tls })
        for (auto& stall : hostileServers())
        {
            const auto name = stallCaseName (link, stall, request);
            // Lives to the end of the iteration, so failures inside `check` carry the case's name
            // too.
            SCOPED_TRACE (name);
            const auto& c = results()[name];

            if (! endedInTime (c))
                continue;

            printMeasured (name, c);
            // A single connection shows that a stall brings no second try. No request at all is
            // allowed, for a stall that comes before the request is in.
            EXPECT_EQ (c.server->numConnections(), 1u);
            EXPECT_LE (c.server->numRequests(), 1u);
            check (stall, c);
        }
}

TEST (WindowsRequests, AStalledFetchEndsWithinTheBoundAndKeepsTheList)
{
    forEachStall (Request::fetch, [] (const Stall&, const Case& c) {
        EXPECT_LT (c.elapsedMs, fetchBoundMs);
        EXPECT_GE (c.elapsedMs, fetchAtLeastMs) << "gave up well before the 2000 ms time-out";
        EXPECT_TRUE (c.keptTheList()) << c.ids;
    });
}

TEST (WindowsRequests, AStalledReportEndsWithinTheBound)
{
    forEachStall (Request::track, [] (const Stall& stall, const Case& c) {
        EXPECT_LT (c.elapsedMs, trackBoundMs);

        // A reply whose headers arrive in time ends the report as soon as they are in.
        if (stall.headersInTime)
            EXPECT_LT (c.elapsedMs, trackAtLeastMs);
        else
            EXPECT_GE (c.elapsedMs, trackAtLeastMs) << "gave up well before the 1000 ms time-out";
    });
}

TEST (WindowsRequests, NoRedirectIsFollowedAndItsBodyIsNotRead)
{
    const auto redirects = results().casesStartingWith (redirectPrefix);
    // 100 cases. Without this check a wrong prefix would match nothing and the loop would pass
    // untested.
    ASSERT_EQ (redirects.size(), 2u * 5u * 5u * 2u);
    double slowestMs = 0.0;

    for (auto& [name, c] : redirects)
    {
        SCOPED_TRACE (name);
        if (! endedInTime (*c))
            continue;

        slowestMs = juce::jmax (slowestMs, c->elapsedMs);

        EXPECT_TRUE (c->keptTheList()) << c->ids;
        EXPECT_EQ (c->server->numRequests(), 1u) << "one request, nothing more";
        EXPECT_TRUE (c->server->requestsTo (elsewherePath).empty());
    }

    std::printf ("[ measured ] slowest redirected request: %.0f ms\n", slowestMs);
    // Below the 2000 ms fetch time-out, so a fetch that waited out its limit instead of ending at
    // the redirect would fail.
    EXPECT_LT (slowestMs, 1500.0);
    EXPECT_EQ (redirectTargets->connections(), 0u) << "a redirect led to another server";
}

TEST (WindowsRequests, AFiveHopChainWithStallsEndsAtTheFirstHop)
{
    for (auto link : { Link::plain, Link::tls })
    {
        const auto name = juce::String ("FiveHopChain/") + nameOf (link);
        SCOPED_TRACE (name);
        const auto& c = results()[name];
        if (! endedInTime (c))
            continue;

        printMeasured (name, c);

        EXPECT_LT (c.elapsedMs, fetchBoundMs);
        EXPECT_TRUE (c.keptTheList()) << c.ids;
        const auto requests = c.server->requests();
        ASSERT_EQ (requests.size(), 1u);
        EXPECT_EQ (requests[0].path, fetchPath);
    }
}

TEST (WindowsRequests, AWholeReplyIsReadAndTheFieldsAreSentAsOnEveryPlatform)
{
    for (auto link : { Link::plain, Link::tls })
    {
        const auto fetchName = juce::String ("Read/") + nameOf (link) + "/fetch";
        const auto trackName = juce::String ("Read/") + nameOf (link) + "/track";
        SCOPED_TRACE (nameOf (link));
        const auto& fetch = results()[fetchName];
        const auto& track = results()[trackName];
        if (! endedInTime (fetch) || ! endedInTime (track))
            continue;

        printMeasured (fetchName, fetch);
        printMeasured (trackName, track);

        EXPECT_EQ (fetch.ids, "arrived");
        const auto fetches = fetch.server->requests();
        ASSERT_EQ (fetches.size(), 1u);
        EXPECT_EQ (fetches[0].method, "GET");
        EXPECT_EQ (fetches[0].path, fetchPath);
        const std::vector<std::pair<juce::String, juce::String>> fetchFields {
            { "plugin_name", "SORNAVE" }, { "device_fingerprint", runnerFingerprint }, { "license_type", "paid" }
        };
        // Compares names, decoded values and their order. The raw query is checked separately,
        // because decoding would hide how a space was escaped.
        EXPECT_EQ (fetches[0].params, fetchFields);
        EXPECT_TRUE (fetches[0].query.contains ("device_fingerprint=" + escapedRunnerFingerprint)) << fetches[0].query;

        // The report ends once the headers are in, without waiting for the body.
        EXPECT_LT (track.elapsedMs, trackAtLeastMs);
        const auto reports = track.server->requests();
        ASSERT_EQ (reports.size(), 1u);
        EXPECT_EQ (reports[0].method, "GET");
        EXPECT_EQ (reports[0].path, trackPath);
        const std::vector<std::pair<juce::String, juce::String>> trackFields { { "announcement_id", reportedId },
                                                                               { "action", "shown" },
                                                                               { "device_fingerprint",
                                                                                 runnerFingerprint },
                                                                               { "plugin_name", "SORNAVE" },
                                                                               { "license_type", "paid" } };
        EXPECT_EQ (reports[0].params, trackFields);
        EXPECT_TRUE (reports[0].query.startsWith ("announcement_id=id%20with%20space%26amp&")) << reports[0].query;
    }

    // The status is not looked at, a redirect aside.
    EXPECT_EQ (results()["Read/ErrorStatus"].ids, "arrived");

    const auto& timely = results()["Read/SlowButTimelyTls"];
    printMeasured ("Read/SlowButTimelyTls", timely);
    // If the runner gave no result, `ids` is empty and this fails, so endedInTime() is not needed.
    EXPECT_EQ (timely.ids, "arrived");
    EXPECT_LT (timely.elapsedMs, fetchBoundMs);
}

TEST (WindowsRequests, OnlyAWholeReplyWithinTheCapIsRead)
{
    struct Expected
    {
        const char* name;
        const char* ids;
    };

    for (const auto& expected : { Expected { "Size/AtTheCap", "big" }, Expected { "Size/OneByteOverTheCap", "old" },
                                  Expected { "Size/EndlessBody", "old" }, Expected { "Size/CutShort", "old" },
                                  Expected { "NoServer", "old" } })
    {
        SCOPED_TRACE (expected.name);
        const auto& c = results()[expected.name];
        if (! endedInTime (c))
            continue;

        printMeasured (expected.name, c);

        EXPECT_EQ (c.ids, expected.ids);
        // The lower limit for stalled fetches is an upper limit here: no reply in this list may
        // cost the full time-out.
        EXPECT_LT (c.elapsedMs, fetchAtLeastMs) << "a reply that is over is not waited for";
    }
}

TEST (WindowsRequests, AServerThatIsNotTrustedIsNeitherReadNorToldAnything)
{
    const auto refused = results().casesStartingWith (untrustedPrefix);
    // Two requests, each with an unknown authority and with a wrong name.
    ASSERT_EQ (refused.size(), 4u);

    for (auto& [name, c] : refused)
    {
        SCOPED_TRACE (name);
        if (! endedInTime (*c))
            continue;

        printMeasured (name, *c);

        EXPECT_TRUE (c->keptTheList()) << c->ids;
        // The report's bound serves for the fetch too: 1500 ms is less than the fetch's 2000 ms
        // time-out, so waiting it out would fail.
        EXPECT_LT (c->elapsedMs, trackBoundMs) << "a refused certificate ends the exchange at once";
        // Without this, a request that never got as far as the certificate would pass as a
        // refusal.
        EXPECT_EQ (c->server->numConnections(), 1u) << "the server was reached";
        EXPECT_EQ (c->server->numRequests(), 0u) << "no request crossed an untrusted connection";
    }
}
