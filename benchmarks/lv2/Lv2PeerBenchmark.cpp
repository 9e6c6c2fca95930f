// Time spent inside run() by the built SORNAVE LV2 and by a peer lookahead limiter (x42's
// dpl, Debian package x42-plugins), side by side in one process: stereo speech at 48 kHz
// in 512-frame blocks, rounds taken in alternation, medians. Run on demand:
//   build/benchmarks/lv2_peer_benchmark [rounds] [seconds per round]

#include "LilvHost.h"
#include "engine/support/SpeechLikeSignal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
using sornave::benchmarks::HostedStereoEffect;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr const char* peerUri = "http://gareus.org/oss/lv2/dpl#stereo";

struct WorldDeleter
{
    void operator() (LilvWorld* w) const { lilv_world_free (w); }
};

const LilvPlugin* findPlugin (LilvWorld* world, const char* uri)
{
    LilvNode* node = lilv_new_uri (world, uri);
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node);
    lilv_node_free (node);
    return plugin;
}

/** Nanoseconds per frame spent inside run() over one pass of the signal. */
double timeOnePass (HostedStereoEffect& effect, const std::vector<std::vector<float>>& signal)
{
    using clock = std::chrono::steady_clock;
    clock::duration inside {};
    const auto frames = signal[0].size() - signal[0].size() % blockSize;

    for (size_t start = 0; start < frames; start += blockSize)
    {
        effect.setInput (signal[0].data() + start, signal[1].data() + start, blockSize);
        const auto before = clock::now();
        effect.run (blockSize);
        inside += clock::now() - before;
    }

    return (double) std::chrono::duration_cast<std::chrono::nanoseconds> (inside).count() / (double) frames;
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}
} // namespace

int main (int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 21;
    const double seconds = argc > 2 ? std::max (0.1, std::atof (argv[2])) : 10.0;

    std::unique_ptr<LilvWorld, WorldDeleter> world (lilv_world_new());
    lilv_world_load_all (world.get()); // the system's bundles, for the peer

    const std::string bundleUri = "file://" + std::string (SORNAVE_LV2_BUNDLE) + "/";
    LilvNode* bundle = lilv_new_uri (world.get(), bundleUri.c_str());
    lilv_world_load_bundle (world.get(), bundle);
    lilv_node_free (bundle);

    const auto* ours = findPlugin (world.get(), SORNAVE_LV2_URI);
    const auto* peer = findPlugin (world.get(), peerUri);

    if (ours == nullptr || peer == nullptr)
    {
        std::fprintf (stderr, "lv2_peer_benchmark: %s not found%s\n", ours == nullptr ? SORNAVE_LV2_URI : peerUri,
                      peer == nullptr ? " (install x42-plugins)" : "");
        return 2;
    }

    sornave::benchmarks::UridMap urids;
    HostedStereoEffect sornave (world.get(), ours, urids, sampleRate, blockSize);
    HostedStereoEffect x42 (world.get(), peer, urids, sampleRate, blockSize);

    if (! sornave.isValid() || ! x42.isValid())
    {
        std::fprintf (stderr, "lv2_peer_benchmark: could not instantiate %s as a stereo effect\n",
                      sornave.isValid() ? x42.getName().c_str() : sornave.getName().c_str());
        return 2;
    }

    const auto signal = sornave::testing::makeSpeechLikeStereo (sampleRate, seconds, 99);

    // one pass each to warm caches and let the rider settle, then rounds in alternation,
    // each starting with the other plug-in so neither always runs on a warmer cache
    timeOnePass (sornave, signal);
    timeOnePass (x42, signal);

    std::vector<double> oursPerFrame, peerPerFrame, ratios;

    for (int round = 0; round < rounds; ++round)
    {
        double a, b;
        if (round % 2 == 0)
        {
            a = timeOnePass (sornave, signal);
            b = timeOnePass (x42, signal);
        }
        else
        {
            b = timeOnePass (x42, signal);
            a = timeOnePass (sornave, signal);
        }

        oursPerFrame.push_back (a);
        peerPerFrame.push_back (b);
        ratios.push_back (a / b);
    }

    const auto oursMedian = median (oursPerFrame), peerMedian = median (peerPerFrame);

    std::printf ("stereo speech, %.0f Hz, %d-frame blocks, %d rounds of %.1f s, time inside run()\n", sampleRate,
                 blockSize, rounds, seconds);
    std::printf ("  %-44s %8.2f ns/frame (median)\n", sornave.getName().c_str(), oursMedian);
    std::printf ("  %-44s %8.2f ns/frame (median)\n", x42.getName().c_str(), peerMedian);
    std::printf ("  ratio ours / x42: %.3f (of the medians), %.3f (median of the rounds' ratios)\n",
                 oursMedian / peerMedian, median (ratios));
    return 0;
}
