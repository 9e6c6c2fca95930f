#pragma once

/** Where the input level lies against the ride zone. */
enum ZoneState : int
{
    inZone = 0,
    correcting = 1,
    outOfRange = 2,
    gated = 3
};
