/*
 * Compares what a plug-in factory publishes about itself and its classes with fixed expected
 * values, and records each result in the Report. checkFactory reads the factory's own information
 * first, then insists on two classes and pairs each with an expected entry by category. checkClass
 * takes such a pair and asks for the same description through three generations of the factory
 * interface, because each fills its own structure and could disagree with the others. A tally at
 * the end shows whether each expected class appeared exactly once.
 */
#include "FactoryChecks.h"
#include "ProbeHost.h"

#include <cstdio>
#include <cstring>
#include <iterator>

using namespace Steinberg;

namespace probe
{
// 0xABCDEF01, 0x9182FAEB, "Tlbd", "SRNV" and 0xABCDEF01, 0x1234ABCD, "Tlbd", "SRNV",
// written out byte by byte as the Windows (COM) layout has them.
const TUID ClassIds::component = { 0x01,        (char) 0xEF, (char) 0xCD, (char) 0xAB, (char) 0x82, (char) 0x91,
                                   (char) 0xEB, (char) 0xFA, 'T',         'l',         'b',         'd',
                                   'S',         'R',         'N',         'V' };
// Differs from the component's ID only in bytes 4 to 7. The layout stores 0x1234ABCD as two 16-bit
// halves, each low byte first: 34 12, then CD AB.
const TUID ClassIds::controller = { 0x01, (char) 0xEF, (char) 0xCD, (char) 0xAB, 0x34, 0x12, (char) 0xCD, (char) 0xAB,
                                    'T',  'l',         'b',         'd',         'S',  'R',  'N',         'V' };

namespace
{
// TUID is an array type, so a and b arrive as pointers; sizeof (a) would give the pointer's size,
// while sizeof (TUID) covers all 16 bytes.
bool sameId (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

std::string hexId (const TUID id)
{
    std::string text;
    char byte[4];
    for (int i = 0; i < 16; ++i)
    {
        // Where char is signed, a byte such as 0xEF would widen to a negative int and print as
        // FFFFFFEF, cut short by the buffer. The cast keeps it at two digits, which with the
        // terminator fit in byte.
        std::snprintf (byte, sizeof (byte), "%02X", static_cast<unsigned char> (id[i]));
        text += (i == 0 ? "" : " ") + std::string (byte);
    }
    return text;
}

struct ExpectedClass
{
    const char* role;
    const char* category;
    // Points at the ID because an array cannot be initialised from another array.
    const TUID* cid;
};

const ExpectedClass expectedClasses[] = {
    { "processor component", "Audio Module Class", &ClassIds::component },
    { "edit controller", "Component Controller Class", &ClassIds::controller },
};

void checkClass (Report& report, IPluginFactory& factory, int32 index, const ExpectedClass& expected)
{
    const std::string prefix = std::string ("class ") + std::to_string (index) + " (" + expected.role + "): ";

    PClassInfo info {};
    // Without a description there is nothing to compare, so one failure is reported instead of a
    // series that follows from it.
    if (! report.equal (factory.getClassInfo (index, &info), kResultOk, prefix + "getClassInfo"))
        return;

    report.check (sameId (info.cid, *expected.cid), prefix + "class ID", hexId (info.cid));
    report.equal (info.cardinality, static_cast<int32> (PClassInfo::kManyInstances),
                  prefix + "cardinality many instances");
    report.equal (toAscii (info.category, PClassInfo::kCategorySize), expected.category, prefix + "category");
    report.equal (toAscii (info.name, PClassInfo::kNameSize), "SORNAVE", prefix + "name");

    auto factory2 = queryFrom<IPluginFactory2> (&factory);
    PClassInfo2 info2 {};
    // The && keeps a missing interface from being called; a missing interface and a failing call
    // end in the same failed check.
    if (report.check (factory2 && factory2->getClassInfo2 (index, &info2) == kResultOk, prefix + "getClassInfo2"))
    {
        report.check (sameId (info2.cid, *expected.cid), prefix + "class ID (2)", hexId (info2.cid));
        report.equal (info2.classFlags, 0u, prefix + "class flags");
        report.equal (toAscii (info2.subCategories, PClassInfo2::kSubCategoriesSize), "Fx|Dynamics",
                      prefix + "sub-categories");
        report.equal (toAscii (info2.vendor, PClassInfo2::kVendorSize), "TOLBARD AUDIO", prefix + "vendor");
        report.equal (toAscii (info2.version, PClassInfo2::kVersionSize), "1.9.0", prefix + "version");
        // The SDK inside JUCE 7.0.5 names its own version here.
        report.equal (toAscii (info2.sdkVersion, PClassInfo2::kVersionSize), kVstVersionString, prefix + "SDK version");
    }

    auto factory3 = queryFrom<IPluginFactory3> (&factory);
    PClassInfoW infoW {};
    if (report.check (factory3 && factory3->getClassInfoUnicode (index, &infoW) == kResultOk,
                      prefix + "getClassInfoUnicode"))
    {
        report.check (sameId (infoW.cid, *expected.cid), prefix + "class ID (Unicode)", hexId (infoW.cid));
        report.equal (toAscii (infoW.name), "SORNAVE", prefix + "Unicode name");
        report.equal (toAscii (infoW.vendor), "TOLBARD AUDIO", prefix + "Unicode vendor");
        report.equal (toAscii (infoW.version), "1.9.0", prefix + "Unicode version");
        // Sub-categories stay 8-bit text even in the Unicode structure, hence the explicit field
        // size here.
        report.equal (toAscii (infoW.subCategories, PClassInfo2::kSubCategoriesSize), "Fx|Dynamics",
                      prefix + "Unicode sub-categories");
    }
}
} // namespace

void checkFactory (Report& report, IPluginFactory& factory)
{
    PFactoryInfo info {};
    if (report.equal (factory.getFactoryInfo (&info), kResultOk, "factory: getFactoryInfo"))
    {
        report.equal (toAscii (info.vendor, PFactoryInfo::kNameSize), "TOLBARD AUDIO", "factory: vendor");
        report.equal (toAscii (info.url, PFactoryInfo::kURLSize), SORNAVE_EXPECTED_WEBSITE, "factory: web site");
        report.equal (toAscii (info.email, PFactoryInfo::kEmailSize), SORNAVE_EXPECTED_EMAIL, "factory: e-mail");
        // Compares the whole flags word, so an additional flag fails the check just as a missing
        // Unicode flag does.
        report.equal (info.flags, static_cast<int32> (PFactoryInfo::kUnicode), "factory: flags = Unicode");
    }

    const auto count = factory.countClasses();
    if (! report.equal (count, 2, "factory: exactly two classes"))
        return;

    // The order is the factory's own; match each class by its category.
    int timesSeen[std::size (expectedClasses)] {};
    // The result of getClassInfo is not tested here because checkClass repeats the call and
    // reports it. If the call leaves info zeroed, the empty category matches no entry and the loss
    // shows in timesSeen.
    for (int32 index = 0; index < count; ++index)
    {
        PClassInfo info {};
        factory.getClassInfo (index, &info);
        const auto category = toAscii (info.category, PClassInfo::kCategorySize);

        for (size_t i = 0; i < std::size (expectedClasses); ++i)
        {
            if (category == expectedClasses[i].category)
            {
                ++timesSeen[i];
                checkClass (report, factory, index, expectedClasses[i]);
            }
        }
    }

    // Catches what the count of two cannot: two processor classes and no controller would give
    // timesSeen of 2 and 0, and both lines would fail.
    for (size_t i = 0; i < std::size (expectedClasses); ++i)
        report.equal (timesSeen[i], 1, std::string ("factory: one ") + expectedClasses[i].role + " class");
}
} // namespace probe
