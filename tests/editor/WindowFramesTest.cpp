// The window frame by frame, as the screen shows it: a scripted session (opening,
// hovering, signal coming and going, drags, learning, idling, with and without an
// announcement across the top) is played through
// the editor's and the glow's timer ticks, and after every tick the screen is
// brought up to date from the repaints the window asked for (EmulatedScreen).
// Each frame is compared, by a hash of its bytes, with the frames the window
// showed when the hashes were made; a repaint left out or a picture drawn
// differently shows as a changed frame.
//
// The hashes live in editor/frames/. They were made by the window as it was when
// it repainted itself whole on every tick, and they depend on the artwork and on
// the system's default font (fonts-dejavu-core here). To make them again, only
// when the window is meant to look different, run:
//   SORNAVE_WRITE_WINDOW_FRAMES=1 build/tests/editor_tests --gtest_filter='*WindowFrames*'
// (This file uses only what the window offered then, so it also builds against
// that older code, to make hashes to compare with.)

#include "EditorTestSupport.h"
#include "EmulatedScreen.h"

#include "editor/GlowOverlay.h"

#include <functional>
#include <iomanip>
#include <sstream>

using namespace editortest;

namespace
{
/** One scene of the script: what happens when it starts, and on each of its frames. */
struct Scene
{
    const char* name;
    int frames;
    std::function<void (int frameInScene)> onFrame;
};

struct FrameRecord
{
    std::uint64_t hash;
    std::string scene;
};

struct FramesCase
{
    float scale;
    bool banner; // an announcement shown across the top, where the glow's rim runs

    juce::String name() const
    {
        const auto whole = juce::approximatelyEqual (scale, std::round (scale));
        return (whole ? juce::String (juce::roundToInt (scale)) : juce::String (scale, 1).replaceCharacter ('.', '_'))
            + "x" + (banner ? "-banner" : "");
    }
};

class WindowFrames : public EditorFixture, public ::testing::WithParamInterface<FramesCase>
{
protected:
    void SetUp() override
    {
        if (GetParam().banner)
            processor.announcements.push_back (
                { "a1", "news", "New version", "Now with more ride.", "Read more", "https://example.com/news" });

        open();
        editor->stopTimer(); // both timers are ticked by the script
        editor->getGlowOverlay()->stopTimer();

        // The check the window posts, run now: its fetch fails (the address is
        // reserved), so the banner shows the announcement the processor holds.
        if (GetParam().banner)
        {
            editor->getAnnouncements().checkForAnnouncements();
            ASSERT_NE (editor->getAnnouncements().getBanner(), nullptr);
        }

        mouse = std::make_unique<SimulatedMouse> (*editor);
        screen = std::make_unique<EmulatedScreen> (*editor, GetParam().scale);
    }

    void TearDown() override
    {
        screen.reset();
        mouse.reset();
    }

    /** The editor reads the real pointer through the desktop; placing the window
        so that the pointer lies where the simulated mouse is makes the glow's spot
        follow the script whatever the real pointer does. */
    void placeUnderPointer()
    {
        const auto pointer = juce::Desktop::getMousePosition();
        editor->setTopLeftPosition (pointer - mouse->position().roundToInt());
    }

    void runFrame (const char* scene)
    {
        placeUnderPointer();
        editor->timerCallback();
        editor->getGlowOverlay()->timerCallback();
        repainted.push_back (screen->update());
        record (scene);
    }

    void record (const char* scene)
    {
        frames.push_back ({ screen->frameHash(), scene });
        const auto index = frames.size() - 1;

        if (! firstMismatch.isValid() && index < expected.size() && hex (frames.back().hash) != expected[index])
        {
            firstMismatch = screen->getFrame().createCopy();
            firstMismatchIndex = index;
        }
    }

    void setLevels (float inputDb, float outputDb, int zone, bool signal)
    {
        processor.inputLevelSlowDb = inputDb;
        processor.outputLevelSlowDb = outputDb;
        processor.zoneState = zone;
        processor.signalPresent = signal;
    }

    /** A voice-like wobble around a level, the same on every run. */
    static float wobble (float db, int frame) { return db + 0.7f * (float) ((frame * 7) % 5) - 1.4f; }

    void play()
    {
        auto& w = *editor;
        const auto meter = w.getZoneMeter().getPosition().toFloat();
        const auto upperBracket = [&] {
            return meter + juce::Point<float> (10.0f, w.getZoneMeter().zoneEdges().first);
        };
        const auto pushCentre = centreOf (w.getPushWheel());

        const std::vector<Scene> script {
            { "opening in silence", 60, [&] (int) {} },
            { "idle", 10, [&] (int) {} },
            { "hover the target wheel", 8,
              [&] (int f) {
                  if (f == 0)
                      mouse->moveTo (centreOf (w.getTargetWheel()));

                  // The spot follows the scripted pointer, not the real one.
                  if (f == 1)
                  {
                      EXPECT_NEAR (w.getGlowOverlay()->getSpotX(),
                                   centreOf (w.getTargetWheel()).x / (float) w.getWidth(), 0.01f);
                  }
              } },
            { "signal arrives", 70,
              [&] (int f) { setLevels (wobble (-24.0f, f), wobble (-28.0f, f + 2), ZoneState::correcting, true); } },
            { "drag the upper bracket", 10,
              [&] (int f) {
                  setLevels (wobble (-24.0f, f), wobble (-29.0f, f), ZoneState::inZone, true);
                  if (f == 0)
                  {
                      mouse->moveTo (upperBracket());
                      mouse->press();
                  }
                  else if (f < 7)
                      mouse->moveTo (mouse->position().translated (0.0f, -6.0f));
                  else if (f == 7)
                      mouse->release();
              } },
            { "drag the push wheel", 10,
              [&] (int f) {
                  setLevels (wobble (-25.0f, f), wobble (-27.0f, f), ZoneState::inZone, true);
                  if (f == 0)
                  {
                      mouse->moveTo (pushCentre);
                      mouse->press();
                  }
                  else if (f < 7)
                      mouse->moveTo (mouse->position().translated (0.0f, -5.0f));
                  else if (f == 7)
                      mouse->release();
                  else if (f == 8)
                      turnMouseWheel (w.getPushWheel(), -0.01f);
              } },
            { "hover the meter body", 6,
              [&] (int f) {
                  setLevels (wobble (-12.0f, f), wobble (-20.0f, f), ZoneState::outOfRange, true);
                  if (f == 0)
                      mouse->moveTo (meter + juce::Point<float> (70.0f, 150.0f));
              } },
            { "click Learn", 14,
              [&] (int f) {
                  setLevels (wobble (-30.0f, f), wobble (-31.0f, f), ZoneState::gated, true);
                  if (f == 0)
                  {
                      mouse->moveTo (centreOf (w.getLearnButton()));
                      mouse->press();
                      mouse->release();
                  }
                  if (f == 10)
                  {
                      processor.referenceDb = -22.3f;
                      processor.isLearning = false;
                      processor.learnFinished = true;
                  }
              } },
            { "signal stops", 50,
              [&] (int f) {
                  setLevels (f < 3 ? -60.0f : -70.0f, f < 3 ? -60.0f : -70.0f, ZoneState::gated, false);
                  if (f == 0)
                      mouse->moveTo (centreOf (w.getTargetWheel()).translated (0.0f, 40.0f));
              } },
            { "the mouse leaves", 12,
              [&] (int f) {
                  if (f == 0)
                      mouse->leave();
              } },
            { "idle again", 30, [&] (int) {} },
            { "signal again, the mouse over the top", 40,
              [&] (int f) {
                  setLevels (wobble (-20.0f, f), wobble (-24.0f, f), ZoneState::correcting, true);
                  if (f == 0)
                      mouse->moveTo (300.0f, 30.0f);
                  if (f == 20)
                      mouse->moveTo (60.0f, 20.0f);
              } },
        };

        repainted.push_back (screen->update()); // the window's first paint, before any tick
        record ("first paint");

        for (const auto& scene : script)
        {
            for (int f = 0; f < scene.frames; ++f)
            {
                scene.onFrame (f);
                runFrame (scene.name);
            }
        }
    }

    juce::File hashFile() const
    {
        return juce::File (SORNAVE_WINDOW_FRAMES_DIR).getChildFile ("window-frames-" + GetParam().name() + ".txt");
    }

    static std::string hex (std::uint64_t value)
    {
        std::ostringstream s;
        s << std::hex << std::setw (16) << std::setfill ('0') << value;
        return s.str();
    }

    void writeHashes() const
    {
        juce::String text;
        text << "# Window frames, " << GetParam().name()
             << ": frame, FNV-1a 64 of its bytes, scene. Made by WindowFramesTest.cpp.\n";

        for (size_t i = 0; i < frames.size(); ++i)
            text << (int) i << " " << hex (frames[i].hash) << " " << frames[i].scene << "\n";

        ASSERT_TRUE (hashFile().replaceWithText (text));
    }

    std::vector<std::string> readHashes() const
    {
        std::vector<std::string> hashes;
        juce::StringArray lines;
        hashFile().readLines (lines);

        for (const auto& line : lines)
            if (line.isNotEmpty() && ! line.startsWith ("#"))
                hashes.push_back (juce::StringArray::fromTokens (line, " ", {})[1].toStdString());

        return hashes;
    }

    std::unique_ptr<SimulatedMouse> mouse;
    std::unique_ptr<EmulatedScreen> screen;
    std::vector<FrameRecord> frames;
    std::vector<juce::RectangleList<int>> repainted;
    std::vector<std::string> expected;
    juce::Image firstMismatch;
    size_t firstMismatchIndex = 0;
};

TEST_P (WindowFrames, EveryFrameIsThePictureItWasWhenTheHashesWereMade)
{
    const auto writing = juce::SystemStats::getEnvironmentVariable ("SORNAVE_WRITE_WINDOW_FRAMES", {}).isNotEmpty();

    if (! writing)
        expected = readHashes();

    play();

    if (writing)
    {
        writeHashes();
        GTEST_SKIP() << "wrote " << hashFile().getFullPathName();
    }

    ASSERT_EQ (expected.size(), frames.size()) << "the script and " << hashFile().getFileName() << " disagree";

    if (firstMismatch.isValid())
    {
        const auto picture =
            juce::File::createTempFile ("window-frame-" + juce::String ((int) firstMismatchIndex) + ".png");
        juce::FileOutputStream out (picture);
        juce::PNGImageFormat().writeImageToStream (firstMismatch, out);
        FAIL() << "frame " << firstMismatchIndex << " (" << frames[firstMismatchIndex].scene
               << ") is not the picture it was; it is in " << picture.getFullPathName();
    }
}

/** The same session, for what it repaints (the same at every scale). */
class WindowRepaints : public WindowFrames
{};

TEST_P (WindowRepaints, ASettledWindowRepaintsNothingAndABreathingOneLittleMoreThanTheGlowsRim)
{
    play();

    const auto windowArea = (double) editor->getWidth() * editor->getHeight();
    const auto areaOf = [] (const juce::RectangleList<int>& list) {
        double sum = 0.0;
        for (const auto& r : list)
            sum += (double) r.getWidth() * r.getHeight();
        return sum;
    };

    int idleFrames = 0, breathingFrames = 0;

    for (size_t i = 1; i < frames.size(); ++i)
    {
        // Once the glow has settled, with nothing moving, a tick paints nothing.
        if (frames[i].scene == "idle again" && frames[i - 1].scene == "idle again")
        {
            ++idleFrames;
            EXPECT_TRUE (repainted[i].isEmpty()) << "frame " << i << " repainted " << areaOf (repainted[i]);
        }

        // Breathing repaints the glow's rim, the meter's bars and the light.
        if (frames[i].scene == "signal arrives" && frames[i - 1].scene == "signal arrives")
        {
            ++breathingFrames;
            EXPECT_LT (areaOf (repainted[i]), 0.6 * windowArea) << "frame " << i;
        }
    }

    EXPECT_GT (idleFrames, 20);
    EXPECT_GT (breathingFrames, 60);
}

INSTANTIATE_TEST_SUITE_P (Cases, WindowFrames,
                          ::testing::Values (FramesCase { 1.0f, false }, FramesCase { 2.0f, false },
                                             FramesCase { 1.0f, true }, FramesCase { 2.0f, true },
                                             FramesCase { 1.5f, false }),
                          [] (const auto& c) { return c.param.name().replace ("-", "").toStdString(); });

INSTANTIATE_TEST_SUITE_P (Cases, WindowRepaints,
                          ::testing::Values (FramesCase { 1.0f, false }, FramesCase { 1.0f, true }),
                          [] (const auto& c) { return c.param.name().replace ("-", "").toStdString(); });
} // namespace
