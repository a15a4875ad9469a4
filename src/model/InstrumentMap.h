#pragma once

#include <map>
#include <string>

/** Analysis settings that an instrument profile stands for. */
struct InstrumentSettings
{
    std::string model = "general";
    int lowestNote = 21;
    int highestNote = 127;
    bool firstFlag = false;
    bool pitchBends = false;
    float sensitivity = 0.6f;
    float decoderValueA = 0.3f;
    float decoderValueB = -2.0f;
    int decoderCount = 5;
    int lastValue = 0;
};

/** Instrument profiles by name; names are matched ignoring the case of ASCII letters.
    Not thread-safe: owned and used on the message thread.
*/
class InstrumentMap  : public std::map<std::string, InstrumentSettings>
{
public:
    /** The entry of the name in any letter case, or null. */
    InstrumentSettings* Find (const std::string& name);
    const InstrumentSettings* Find (const std::string& name) const;

    /** Overwrites the entry of the name when there is one, else adds it under the lower-cased name. */
    void Set (const std::string& name, const InstrumentSettings& settings);

    static std::string toLowerAscii (std::string name);
};
