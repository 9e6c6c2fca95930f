/*
 * Builds JSON objects as ordered lists of entries and writes them as indented text. The typed
 * methods turn their value into JSON text at once and pass it to add(), while object() stores a
 * nested object that write() later recurses into. The adding methods return the object itself, so
 * calls can be chained.
 */
#include "JsonWriter.h"

#include <cmath>

namespace sornave::render
{
// Expects finished JSON text: quoting and escaping are up to the caller.
JsonObject& JsonObject::add (const char* key, juce::String scalar)
{
    entries.push_back ({ key, std::move (scalar), nullptr });
    return *this;
}

JsonObject& JsonObject::text (const char* key, const juce::String& value)
{
    return add (key, "\"" + juce::JSON::escapeString (value) + "\"");
}

JsonObject& JsonObject::number (const char* key, double value, int decimals)
{
    return add (key, formatNumber (value, decimals));
}

JsonObject& JsonObject::number (const char* key, std::optional<double> value, int decimals)
{
    return add (key, value.has_value() ? formatNumber (*value, decimals) : juce::String ("null"));
}

JsonObject& JsonObject::integer (const char* key, juce::int64 value) { return add (key, juce::String (value)); }

JsonObject& JsonObject::flag (const char* key, bool value) { return add (key, value ? "true" : "false"); }

JsonObject& JsonObject::null (const char* key) { return add (key, "null"); }

JsonObject& JsonObject::object (const char* key, JsonObject value)
{
    entries.push_back ({ key, {}, std::make_shared<JsonObject> (std::move (value)) });
    return *this;
}

juce::String JsonObject::formatNumber (double value, int decimals)
{
    if (! std::isfinite (value))
        return "null";

    // At least one decimal guarantees a point, without which the trimming below would turn '100'
    // into '1'. With 3 decimals, 12.5 becomes '12.500', then '12.5'.
    auto text = juce::String (value, juce::jmax (1, decimals));

    // Keep one decimal, so every value of a field reads as the same kind of number.
    while (text.endsWith ("0") && ! text.dropLastCharacters (1).endsWith ("."))
        text = text.dropLastCharacters (1);

    // -0.04 at one decimal rounds to '-0.0', which loses its sign here.
    return text == "-0.0" ? juce::String ("0.0") : text;
}

juce::String JsonObject::write (int indent) const
{
    if (entries.empty())
        return "{}";

    const auto inner = juce::String::repeatedString (" ", indent + 2);
    juce::StringArray lines;

    for (const auto& entry : entries)
        lines.add (inner + "\"" + juce::JSON::escapeString (entry.key)
                   + "\": " + (entry.child != nullptr ? entry.child->write (indent + 2) : entry.scalar));

    // The opening brace gets no indent because a nested one follows its key on the same line.
    return "{\n" + lines.joinIntoString (",\n") + "\n" + juce::String::repeatedString (" ", indent) + "}";
}
} // namespace sornave::render
