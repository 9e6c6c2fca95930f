/*
 * Checks the page table XML compiled into the test's binary data in two steps. The first test
 * looks the resource up by identifier and ties pointer, size and original file name together. The
 * second parses the same bytes and walks from the root to the plug-in entry, the layout and its
 * one table. Pointers that are used further down are asserted first, so a missing element ends the
 * test there.
 */
#include "BinaryData.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

TEST (PageTable, IsEmbeddedUnderItsFileNameAndIdentifier)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("SORNAVE_dpm_xml", size);
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (data, BinaryData::SORNAVE_dpm_xml);
    EXPECT_EQ (size, BinaryData::SORNAVE_dpm_xmlSize);
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("SORNAVE_dpm_xml"), "SORNAVE.dpm.xml");
}

TEST (PageTable, HoldsOnePageWithBothParametersAndEveryCategory)
{
    // The length comes from the resource's own size constant, so the text does not depend on a
    // terminator.
    const juce::String text (juce::CharPointer_UTF8 (BinaryData::SORNAVE_dpm_xml),
                             (size_t) BinaryData::SORNAVE_dpm_xmlSize);
    EXPECT_TRUE (text.startsWith (R"(<?xml version="1.0" encoding="utf-8" standalone="yes"?>)"));

    auto root = juce::parseXML (text);
    ASSERT_NE (root, nullptr);
    EXPECT_TRUE (root->hasTagName ("PageTables"));
    EXPECT_EQ (root->getStringAttribute ("vers"), "1.0.0.0");

    auto* plugin = root->getChildByName ("PageTableLayouts")->getChildByName ("Plugin");
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getStringAttribute ("manID"), "Tlbd");
    EXPECT_EQ (plugin->getStringAttribute ("prodID"), "SRNV");
    EXPECT_EQ (plugin->getStringAttribute ("plugID"), "SRNV");
    EXPECT_EQ (plugin->getChildByName ("Layout")->getAllSubText(), "PageTable 1");

    auto* layout = root->getChildByName ("PTLayout");
    ASSERT_NE (layout, nullptr);
    EXPECT_EQ (layout->getStringAttribute ("name"), "PageTable 1");
    auto* table = layout->getChildByName ("PageTable");
    ASSERT_NE (table, nullptr);
    EXPECT_EQ (table->getStringAttribute ("type"), "HgTL");
    EXPECT_EQ (table->getStringAttribute ("pgsz"), "8");

    auto* page = table->getChildByName ("Page");
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (page->getStringAttribute ("num"), "1");
    // Collected in document order and compared as a whole, so a swapped, extra or missing ID
    // fails.
    juce::StringArray ids;
    for (auto* id : page->getChildWithTagNameIterator ("ID"))
        ids.add (id->getAllSubText());
    EXPECT_EQ (ids, juce::StringArray ({ "push", "bigBracketWidth" }));

    juce::StringArray categories;
    for (auto* first : table->getChildWithTagNameIterator ("FirstPg"))
    {
        // Every category has to open on page 1, the page number checked above.
        EXPECT_EQ (first->getAllSubText(), "1");
        categories.add (first->getStringAttribute ("cat"));
    }
    // Zero followed by the single bits from 1 to 2048, thirteen entries in document order.
    EXPECT_EQ (categories.joinIntoString (","), "0,1,2,4,8,16,32,64,128,256,512,1024,2048");
}
