// The window's announcement steps against a real local server: the posted
// check, the banner, the reports and the posted removal.
#include "announcements/TestSupport.h"

#include "announcements/AnnouncementController.h"
#include "engine/SornaveAudioProcessor.h"
#include "platform/LinkOpener.h"

#include "PluginIdentity.h"

#include <gtest/gtest.h>

using namespace announcementtest;

namespace
{
/** Stands in for the plug-in window: it owns the steps and lays the banner out
    in resized(), as the editor does; each layout is written to a log. */
struct TestWindow : public juce::Component
{
    // setSize() calls resized() at once, so the hook runs once during construction, before there
    // is a banner. By then both members exist, as the body runs after they are initialised.
    TestWindow (sornave::AnnouncementPort port, std::function<void (TestWindow&)> onLayout = {})
        : layoutHook (std::move (onLayout)),
          announcements (*this, std::move (port), [this] { resized(); })
    {
        setSize (413, 438);
    }

    void resized() override
    {
        announcements.layOutBanner();

        if (layoutHook)
            layoutHook (*this);
    }

    // Declared before the controller and so destroyed after it, because the layout callback given
    // to the controller ends up calling this hook.
    std::function<void (TestWindow&)> layoutHook;
    sornave::AnnouncementController announcements;
};

// Posted calls run when a test calls pumpMessages(), so a test can look at the state before and
// after them. Requests are checked on the server, opened links in a list, and layouts in a log
// that tells in which order things happened.
class AnnouncementSteps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Links are recorded instead of opened, which keeps the tests from starting a browser.
        sornave::LinkOpener::setOpener ([this] (const juce::URL& url) { opened.push_back (url.toString (true)); });
        server.replyTo (fetchPath,
                        okReply (replyJson ({ entryJson ("first", "One", "Body", "Go", "https://example.invalid/one"),
                                              entryJson ("second") })));
    }

    void TearDown() override
    {
        // The recording opener captures the fixture, so it is removed before the fixture goes
        // away. The messages still queued are then run while the members exist, instead of in a
        // later test.
        sornave::LinkOpener::setOpener ({});
        pumpMessages();
    }

    // Returns with the check posted but not yet run, so a caller can close the window or delete
    // the instance first. The layout log already holds the entry from the window's construction.
    std::unique_ptr<TestWindow> openWindow()
    {
        auto window = std::make_unique<TestWindow> (sornave::makeAnnouncementPort (*instance), [this] (TestWindow& w) {
            layouts.push_back ({ server.numRequests(), w.announcements.getBanner() != nullptr });
        });
        window->announcements.postAnnouncementCheck();
        return window;
    }

    std::vector<juce::String> trackedActions() const
    {
        std::vector<juce::String> actions;

        for (auto& request : server.requestsTo (trackPath))
            actions.push_back (paramOf (request, "announcement_id") + " " + paramOf (request, "action"));

        return actions;
    }

    // Gives the requests in order of arrival, with the action added to tracking requests, so that
    // one comparison covers what was sent and in which order.
    std::vector<juce::String> requestPaths() const
    {
        std::vector<juce::String> paths;

        for (auto& request : server.requests())
            paths.push_back (request.path == trackPath ? "track " + paramOf (request, "action") : request.path);

        return paths;
    }

    // Calls the handler directly, so whatever the press does at once is done on return and
    // whatever it posts is still waiting.
    void press (AnnouncementBanner& banner, juce::Point<int> where) { banner.mouseDown (mouseEventAt (banner, where)); }

    // The number of requests at the time of a layout shows whether a report went out before the
    // banner was removed.
    struct Layout
    {
        size_t requestsSoFar;
        bool bannerPresent;
    };

    LoopbackServer server;
    FakeClock clock;
    // Held by pointer so that a test can delete or replace the instance while a window is open. It
    // uses the server and the clock, which are declared above it and outlive it.
    std::unique_ptr<LoopbackInstance> instance = std::make_unique<LoopbackInstance> (server.baseUrl(), clock);
    std::vector<juce::String> opened;
    std::vector<Layout> layouts;
};
} // namespace

TEST_F (AnnouncementSteps, AWindowShowsTheFirstEntryInABannerAndReportsShown)
{
    const auto window = openWindow();
    EXPECT_EQ (server.numRequests(), 0u) << "the check waits for the message loop";
    EXPECT_EQ (window->announcements.getBanner(), nullptr);

    pumpMessages();

    auto* banner = window->announcements.getBanner();
    ASSERT_NE (banner, nullptr);
    EXPECT_TRUE (window->announcements.isBannerVisible());
    EXPECT_EQ (banner->getAnnouncement().id, "first");
    EXPECT_EQ (banner->getAnnouncement().title, "One");
    EXPECT_EQ (banner->getParentComponent(), window.get());
    // JUCE paints children in index order, so the last one lies in front of the others.
    EXPECT_EQ (window->getIndexOfChildComponent (banner), window->getNumChildComponents() - 1);
    EXPECT_TRUE (banner->isVisible());
    // The window is 413 wide, so a banner of 393 starting at 10 leaves 10 on each side. The link
    // area ends at 213 + 130 = 343, which leaves 50 to its right.
    EXPECT_EQ (banner->getBounds(), juce::Rectangle<int> (10, 5, 393, 50));
    EXPECT_EQ (banner->getLinkArea(), juce::Rectangle<int> (213, 0, 130, 50));

    // The server sees the fetch before the report, and the second entry of the reply causes no
    // report.
    EXPECT_EQ (requestPaths(), (std::vector<juce::String> { fetchPath, "track shown" }));
    EXPECT_EQ (trackedActions(), std::vector<juce::String> { "first shown" });
    EXPECT_TRUE (opened.empty());
}

TEST_F (AnnouncementSteps, PressingTheLinkOpensItThenReportsClickedThenRemovesTheBanner)
{
    const auto window = openWindow();
    pumpMessages();
    auto* banner = window->announcements.getBanner();
    ASSERT_NE (banner, nullptr);
    // Drops the layouts from opening the window and showing the banner, so that the one counted
    // below belongs to the removal.
    layouts.clear();

    press (*banner, banner->getLinkArea().getCentre());

    // The link opens within the press itself, before the message loop runs.
    EXPECT_EQ (opened, std::vector<juce::String> { "https://example.invalid/one" });
    EXPECT_EQ (window->announcements.getBanner(), banner) << "the press itself deletes nothing";
    EXPECT_EQ (trackedActions(), std::vector<juce::String> { "first shown" }) << "the report is posted";

    pumpMessages();

    EXPECT_EQ (trackedActions(), (std::vector<juce::String> { "first shown", "first clicked" }));
    EXPECT_EQ (window->announcements.getBanner(), nullptr);
    EXPECT_FALSE (window->announcements.isBannerVisible());
    EXPECT_EQ (window->getNumChildComponents(), 0);
    ASSERT_EQ (layouts.size(), 1u);
    // The three requests are the fetch, "shown" and "clicked". A count of 2 would mean that the
    // banner was removed before the click was reported.
    EXPECT_EQ (layouts[0].requestsSoFar, 3u) << "removal runs after the report has been sent";
    EXPECT_FALSE (layouts[0].bannerPresent);
}

TEST_F (AnnouncementSteps, PressingTheCloseMarkReportsDismissedThenRemovesTheBanner)
{
    const auto window = openWindow();
    pumpMessages();
    auto* banner = window->announcements.getBanner();
    ASSERT_NE (banner, nullptr);
    layouts.clear();

    press (*banner, banner->getCloseArea().getCentre());
    EXPECT_EQ (window->announcements.getBanner(), banner);

    pumpMessages();

    EXPECT_TRUE (opened.empty());
    EXPECT_EQ (trackedActions(), (std::vector<juce::String> { "first shown", "first dismissed" }));
    EXPECT_EQ (window->announcements.getBanner(), nullptr);
    ASSERT_EQ (layouts.size(), 1u);
    EXPECT_EQ (layouts[0].requestsSoFar, 3u);
}

// The banner stays in place until the loop runs, so a second press has its full effect: two links
// opened and two reports. The queued removals must cope with a banner that is already gone.
TEST_F (AnnouncementSteps, ASecondPressBeforeTheRemovalOpensAndReportsAgain)
{
    const auto window = openWindow();
    pumpMessages();
    auto* banner = window->announcements.getBanner();
    ASSERT_NE (banner, nullptr);

    press (*banner, banner->getLinkArea().getCentre());
    press (*banner, banner->getLinkArea().getCentre());
    pumpMessages();

    EXPECT_EQ (opened.size(), 2u);
    EXPECT_EQ (trackedActions(), (std::vector<juce::String> { "first shown", "first clicked", "first clicked" }));
    EXPECT_EQ (window->announcements.getBanner(), nullptr);
}

// A dismissal is not remembered, so the entry comes back in the next window. With a single fetch
// in total, the second window shows an entry from the first one's fetch, which means that the list
// and its fetch time outlive a window.
TEST_F (AnnouncementSteps, ReopeningWithinADayShowsTheSameEntryAndReportsShownAgain)
{
    {
        const auto window = openWindow();
        pumpMessages();
        auto* banner = window->announcements.getBanner();
        ASSERT_NE (banner, nullptr);
        press (*banner, banner->getCloseArea().getCentre());
        pumpMessages();
    }

    // Five hours is well inside the 24-hour window, so the second check sends no fetch.
    clock.advanceHours (5.0);
    const auto window = openWindow();
    pumpMessages();

    ASSERT_NE (window->announcements.getBanner(), nullptr);
    EXPECT_EQ (window->announcements.getBanner()->getAnnouncement().id, "first");
    EXPECT_EQ (server.requestsTo (fetchPath).size(), 1u);
    EXPECT_EQ (trackedActions(), (std::vector<juce::String> { "first shown", "first dismissed", "first shown" }));
}

TEST_F (AnnouncementSteps, NoAnnouncementsMeansNoBannerAndNoReport)
{
    struct Case
    {
        const char* name;
        LoopbackServer::Reply reply;
    };
    const Case cases[] = { { "empty list", okReply ("{\"announcements\":[]}") },
                           { "error page", okReply ("<html>down</html>") } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new instance has an empty list and no stored fetch time. With the old one, the second
        // case would be stopped by the gate, since the clock does not move.
        instance = std::make_unique<LoopbackInstance> (server.baseUrl(), clock);
        server.replyTo (fetchPath, c.reply);
        const auto before = server.numRequests();

        const auto window = openWindow();
        pumpMessages();

        EXPECT_EQ (window->announcements.getBanner(), nullptr);
        EXPECT_FALSE (window->announcements.isBannerVisible());
        // A "shown" report would make this 2.
        EXPECT_EQ (server.numRequests() - before, 1u) << "only the fetch";
    }
}

TEST_F (AnnouncementSteps, AWindowClosedBeforeTheCheckRunsSendsNothing)
{
    // Destroys the window while its check is still queued. The posted call then has to find out
    // that its window is gone and do nothing.
    openWindow().reset();
    pumpMessages();

    EXPECT_EQ (server.numRequests(), 0u);
}

// Covers both lifetimes a queued call depends on. A report needs the instance, while a removal
// needs the window, so each must be able to lapse without the other.
TEST_F (AnnouncementSteps, AnInstanceDeletedWithCallsQueuedIsNotTouched)
{
    // Window closed, then the instance deleted, with a report and a removal queued.
    {
        auto window = openWindow();
        pumpMessages();
        auto* banner = window->announcements.getBanner();
        ASSERT_NE (banner, nullptr);
        press (*banner, banner->getCloseArea().getCentre());
        window.reset();
        instance.reset();
        pumpMessages();
        // The dismissal was queued but not sent, because the instance was gone when the loop ran.
        EXPECT_EQ (trackedActions(), std::vector<juce::String> { "first shown" });
    }

    // The instance deleted while the window stays: the report is dropped, the banner still goes.
    instance = std::make_unique<LoopbackInstance> (server.baseUrl(), clock);
    const auto window = openWindow();
    pumpMessages();
    auto* banner = window->announcements.getBanner();
    ASSERT_NE (banner, nullptr);

    press (*banner, banner->getLinkArea().getCentre());
    instance.reset();
    pumpMessages();

    // One "shown" comes from each half of the test, and neither press was reported.
    EXPECT_EQ (trackedActions(), (std::vector<juce::String> { "first shown", "first shown" }));
    EXPECT_EQ (window->announcements.getBanner(), nullptr);
    // This link was opened during the press, while the instance still existed. The first half
    // pressed the close mark, which opens nothing.
    EXPECT_EQ (opened.size(), 1u);
}

// Here the window is alive when the check runs but the instance is not, so there is nothing to
// fetch and no banner to show.
TEST_F (AnnouncementSteps, AnInstanceDeletedBeforeTheCheckRunsShowsNothing)
{
    const auto window = openWindow();
    instance.reset();
    pumpMessages();

    EXPECT_EQ (window->announcements.getBanner(), nullptr);
    EXPECT_EQ (server.numRequests(), 0u);
}

// The address is checked when the link is pressed, not when the entry arrives: the banner appears
// for each of these, and a refused link still counts as a click.
TEST_F (AnnouncementSteps, RefusedLinksAreNotOpenedButStillReportedAndRemoved)
{
    struct Case
    {
        juce::String url;
        bool opens;
    };
    const Case cases[] = {
        { "https://example.invalid/ok", true },
        { "https://example.invalid/" + juce::String::repeatedString ("a", 2048 - 24), true },
        { "https://example.invalid/" + juce::String::repeatedString ("a", 3 * 1024 - 24), false },
        { "http://example.invalid/plain", true },
        { "javascript:alert(1)", false },
        { "file:///etc/passwd", false },
        { "data:text/html,hi", false },
        { "/relative/path", false },
        { "https://example.invalid/$(touch x)", false },
        { "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.url.substring (0, 40) + " (" + juce::String (c.url.length()) + " characters)");
        server.replyTo (fetchPath, okReply (replyJson ({ entryJson ("l", "T", "M", "Go", c.url) })));
        // Needed for each address, as the clock stands still and the previous instance would not
        // fetch again within the day.
        instance = std::make_unique<LoopbackInstance> (server.baseUrl(), clock);
        opened.clear();
        const auto clickedBefore = server.requestsTo (trackPath).size();

        const auto window = openWindow();
        pumpMessages();
        auto* banner = window->announcements.getBanner();
        ASSERT_NE (banner, nullptr);
        // Confirms that the address came through the reply unchanged, so the result below depends
        // on the check at the press.
        ASSERT_EQ (banner->getAnnouncement().linkUrl, c.url);

        press (*banner, banner->getLinkArea().getCentre());
        pumpMessages();

        EXPECT_EQ (opened.size(), c.opens ? 1u : 0u);

        if (c.opens)
        {
            EXPECT_EQ (opened[0], c.url);
        }

        const auto tracked = server.requestsTo (trackPath);
        // Two more than before: "shown" when the banner appeared and "clicked" after the press,
        // whether or not the link opened.
        ASSERT_EQ (tracked.size(), clickedBefore + 2);
        EXPECT_EQ (paramOf (tracked.back(), "action"), "clicked");
        EXPECT_EQ (window->announcements.getBanner(), nullptr);
    }
}

TEST (AnnouncementStepsWithTheProcessor, ADeletedProcessorIsNotTouchedByQueuedCalls)
{
    // The processor always uses the build-time address. Only run where that is
    // the reserved default, which is never looked up, so nothing leaves the machine.
    if (! juce::String (sornave::identity::webServiceBaseUrl).endsWithIgnoreCase (".invalid"))
        GTEST_SKIP() << "the build points at a real announcement service";

    auto processor = std::make_unique<SornaveAudioProcessor>();
    // Placed straight into the processor's list, since no server supplies entries here.
    processor->announcements.push_back ({ "kept", "news", "Title", "Message", "Go", "https://example.invalid/" });
    auto port = sornave::makeAnnouncementPort (*processor);
    // The port is copied into the window, so the test keeps its own copy and can still call it
    // after both the window and the processor are gone.
    auto window = std::make_unique<TestWindow> (port);

    window->announcements.postAnnouncementCheck();
    pumpMessages();

    // The fetch failed (no usable address), so the list kept its entry and the banner shows it.
    auto* banner = window->announcements.getBanner();
    ASSERT_NE (banner, nullptr);
    EXPECT_EQ (banner->getAnnouncement().id, "kept");

    // This test installs no recording opener, and the close mark opens no link.
    banner->mouseDown (mouseEventAt (*banner, banner->getCloseArea().getCentre()));
    window.reset();
    processor.reset();
    pumpMessages(); // the queued report and removal run against a deleted processor

    // The port does not keep the processor alive. Once the processor is deleted, a fetch through
    // the port returns null instead of a list.
    EXPECT_EQ (port.fetch(), nullptr);
}
