#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

namespace sornave::render
{
/** A JSON object written with numbers rounded to a stated number of decimals.
    (JUCE's own writer prints every double with full precision, so -9.7 comes
    out as -9.699999999999999.) Keys keep the order they were added in. */
class JsonObject
{
public:
    JsonObject& text (const char* key, const juce::String& value);
    JsonObject& number (const char* key, double value, int decimals);
    JsonObject& number (const char* key, std::optional<double> value, int decimals); // null when empty
    JsonObject& integer (const char* key, juce::int64 value);
    JsonObject& flag (const char* key, bool value);
    JsonObject& null (const char* key);
    JsonObject& object (const char* key, JsonObject value);

    juce::String toString() const { return write (0) + "\n"; }

    /** "-9.70" -> "-9.7", "4.00" -> "4.0"; non-finite values become null. */
    static juce::String formatNumber (double value, int decimals);

private:
    struct Entry
    {
        juce::String key;
        juce::String scalar;               // already JSON text
        std::shared_ptr<JsonObject> child; // or a nested object
    };

    JsonObject& add (const char* key, juce::String scalar);
    juce::String write (int indent) const;

    std::vector<Entry> entries;
};
} // namespace sornave::render
