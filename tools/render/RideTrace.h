#pragma once

#include "OfflineRenderer.h"

#include <vector>

namespace sornave::render
{
/** The processor's published values block by block over one render: what the
    plot draws and the report sums up. */
struct RideTrace
{
    struct Point
    {
        double timeSeconds = 0.0; // end of the block, where the published values hold
        BlockReading reading;
    };

    double durationSeconds = 0.0;
    float zoneWidthDb = 4.0f;
    float pushDb = 4.0f;
    std::vector<Point> points;

    bool anyLearning() const
    {
        for (const auto& p : points)
            if (p.reading.isLearning)
                return true;
        return false;
    }
};
} // namespace sornave::render
