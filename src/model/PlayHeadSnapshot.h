#pragma once

#include <cstdint>

/** One logged host play-head position of a capture, plain data copied by value.

    Flag bits say which fields hold a value (validFlags) and which of those the host gave
    directly (hostFlags); the others were derived by the PositionInfoSynthesiser.
*/
struct PlayHeadSnapshot
{
    enum Flags : uint32_t
    {
        timeSecondsFlag       = 0x01,
        timeInSamplesFlag     = 0x02,
        ppqPositionFlag       = 0x04,
        ppqOfLastBarStartFlag = 0x08,
        bpmFlag               = 0x10,
        timeSignatureFlag     = 0x20,
        barNumberFlag         = 0x40
    };

    double timeSeconds = 0.0;          // song time of the block start; the log's sort key
    int64_t timeInSamples = 0;
    double ppqPosition = 0.0;          // quarter notes
    double ppqOfLastBarStart = 0.0;    // quarter position of the start of the bar holding the position
    double bpm = 120.0;                // quarter notes per minute
    int32_t timeSigNumerator = 4;
    int32_t timeSigDenominator = 4;
    int32_t barNumber = 0;             // 1 for the first bar
    uint32_t validFlags = 0;
    uint32_t hostFlags = 0;
};
