// The announcement banner in the real window. The processor already holds an
// announcement; its fetch goes to the build's reserved, unreachable address and
// fails, so the list keeps that entry and nothing leaves the machine.

#include "EditorTestSupport.h"
#include "support/MessageLoop.h"

#include "announcements/AnnouncementBanner.h"
#include "editor/GlowOverlay.h"

using namespace editortest;

namespace
{
class BannerInEditorTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        processor.announcements.push_back (
            { "a1", "news", "New version", "Now with more ride.", "Read more", "https://example.com/news" });
    }

    AnnouncementBanner* bannerAfterCheck()
    {
        sornave::test::runMessageLoopUntil ([this] { return editor->getAnnouncements().getBanner() != nullptr; }, 3000);
        return editor->getAnnouncements().getBanner();
    }
};
} // namespace

TEST_F (BannerInEditorTest, ShowsTheFirstAnnouncementAtTheTopBelowTheGlow)
{
    auto& window = open();
    EXPECT_EQ (window.getAnnouncements().getBanner(), nullptr) << "the check is posted, not run in the constructor";

    auto* banner = bannerAfterCheck();
    ASSERT_NE (banner, nullptr);
    EXPECT_TRUE (window.getAnnouncements().isBannerVisible());
    EXPECT_EQ (banner->getAnnouncement().id, "a1");
    EXPECT_EQ (banner->getBounds(), juce::Rectangle<int> (10, 5, 393, 50));

    // The layout that placed the banner brought the glow back to the front.
    EXPECT_EQ (window.getIndexOfChildComponent (window.getGlowOverlay()), window.getNumChildComponents() - 1);
    EXPECT_LT (window.getIndexOfChildComponent (&window.getLearnButton()), window.getIndexOfChildComponent (banner));
}
