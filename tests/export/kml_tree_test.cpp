#include "export/googleearth/kml_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kml_xml.h"
#include "export/googleearth/kml_text.h"

namespace corvanta {
namespace {

using testing::KmlXml;

constexpr const char* kNamespace = "http://earth.google.com/kml/2.1";

// <kml><Document><name>...</name><Folder ...>...</Folder></Document></kml>
void openDocument(KmlTree& tree) {
  tree.addElement("kml");
  tree.addAttribute("xmlns", kNamespace);
  tree.stepIn();
  tree.addElement("Document");
  tree.stepIn();
}

TEST(KmlTree, ElementsNestWhereTheWriterStepsAndTheDeclarationComesFirst) {
  KmlTree tree;
  openDocument(tree);
  tree.addElement("name", "survey");
  tree.addElement("Folder");
  tree.addAttribute("id", "outer");
  tree.stepIn();
  tree.addElement("name", "Outer");
  tree.addElement("Folder");
  tree.stepIn();
  tree.addElement("name", "Inner");
  tree.addElement("visibility", "0");
  tree.stepOut();
  tree.addElement("open", "0");
  tree.stepOut();
  tree.addElement("Placemark");
  tree.stepIn();
  tree.addElement("name", "After");
  tree.stepOut();
  EXPECT_EQ(tree.depth(), 2);
  tree.stepOut();
  tree.stepOut();
  const std::string text = tree.finish();
  EXPECT_FALSE(tree.failed());

  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << text.substr(0, 60);
  const KmlXml xml(text);
  ASSERT_TRUE(xml.parsed()) << text;
  EXPECT_EQ(xml.text("/k:kml/k:Document/k:name"), "survey");
  EXPECT_EQ(xml.text("/k:kml/k:Document/k:Folder/@id"), "outer");
  EXPECT_EQ(xml.text("/k:kml/k:Document/k:Folder/k:name"), "Outer");
  EXPECT_EQ(xml.text("/k:kml/k:Document/k:Folder/k:Folder/k:name"), "Inner");
  EXPECT_EQ(xml.text("/k:kml/k:Document/k:Folder/k:Folder/k:visibility"), "0");
  // "open" follows the inner folder, inside the outer one.
  EXPECT_EQ(xml.text("/k:kml/k:Document/k:Folder/k:Folder/following-sibling::*[1]/self::k:open"), "0");
  EXPECT_EQ(xml.text("/k:kml/k:Document/k:Folder/following-sibling::k:Placemark/k:name"), "After");
  EXPECT_EQ(xml.count("//k:Folder"), 2);
}

TEST(KmlTree, HostileTextsCannotBreakTheDocument) {
  const std::vector<std::string> texts = {
      "]]>", "<", "&", "&amp;", "\"quoted\" 'single'", "</name><evil>", "<![CDATA[x]]>", "a\r\nb\tc",
      "<!-- comment -->", "&#0;",
  };
  for (const std::string& hostile : texts) {
    KmlTree tree;
    openDocument(tree);
    tree.addElement("description", hostile);
    tree.addElement("Data");
    tree.addAttribute("name", hostile);
    tree.addElement("name", hostile);
    const KmlXml xml(tree.finish());
    ASSERT_TRUE(xml.parsed()) << hostile;
    EXPECT_EQ(xml.count("/k:kml/k:Document/*"), 3) << hostile;
    EXPECT_EQ(xml.text("/k:kml/k:Document/k:description"), hostile);
    EXPECT_EQ(xml.text("/k:kml/k:Document/k:Data/@name"), hostile);
    // A name keeps its text but for angle brackets.
    EXPECT_EQ(xml.text("/k:kml/k:Document/k:name"), kmlNameText(hostile));
  }
}

TEST(KmlTree, EveryByteValueGivesWellFormedUtf8) {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
  KmlTree tree;
  openDocument(tree);
  tree.addElement("description", bytes);
  tree.addElement("name", bytes);
  tree.addElement("Data");
  tree.addAttribute("value", bytes);
  const KmlXml xml(tree.finish());
  ASSERT_TRUE(xml.parsed());
  // The parser reads line breaks in an element's text as they are; the
  // carriage return survives as an entity.
  EXPECT_EQ(xml.text("/k:kml/k:Document/k:description"), kmlSafeText(bytes));
  EXPECT_EQ(xml.text("/k:kml/k:Document/k:name"), kmlNameText(kmlSafeText(bytes)));
  EXPECT_EQ(xml.text("/k:kml/k:Document/k:Data/@value"), kmlSafeText(bytes));
}

TEST(KmlTree, LengthFollowsTheTextWritten) {
  KmlTree tree;
  openDocument(tree);
  const std::size_t before = tree.textLength();
  tree.addElement("description", std::string(5000, 'x'));
  tree.addElement("name", "next");   // the description is complete now
  const std::size_t after = tree.textLength();
  EXPECT_GE(after, before + 5000);
  EXPECT_LT(after, before + 5100);
  const std::string text = tree.finish();
  EXPECT_GE(text.size(), after);
  EXPECT_NE(text.find(std::string(5000, 'x')), std::string::npos);
}

// Documents made on several threads at once, the first ones of the process
// among them (libxml2 is set up by whichever comes first), are each whole
// and the same.
TEST(KmlTree, TreesMadeOnSeveralThreadsAtOnceAreEachWhole) {
  const auto document = [] {
    KmlTree tree;
    openDocument(tree);
    for (int i = 0; i < 200; ++i) tree.addElement("name", "placemark <" + std::to_string(i) + ">");
    return tree.finish();
  };
  std::vector<std::string> texts(4);
  std::vector<std::thread> threads;
  for (std::string& text : texts) threads.emplace_back([&text, &document] { text = document(); });
  for (std::thread& thread : threads) thread.join();
  const std::string expected = document();
  ASSERT_TRUE(KmlXml(expected).parsed());
  for (const std::string& text : texts) EXPECT_EQ(text, expected);
}

TEST(KmlTree, FinishClosesOpenElements) {
  KmlTree tree;
  openDocument(tree);
  tree.addElement("Folder");
  tree.stepIn();
  tree.addElement("name", "left open");
  const KmlXml xml(tree.finish());
  ASSERT_TRUE(xml.parsed());
  EXPECT_EQ(xml.text("/k:kml/k:Document/k:Folder/k:name"), "left open");
  EXPECT_FALSE(tree.failed());
}

TEST(KmlTree, OperationsOutOfOrderMarkTheTreeFailed) {
  {
    KmlTree tree;
    openDocument(tree);
    tree.addAttribute("late", "1");   // Document already has children
    EXPECT_TRUE(tree.failed());
  }
  {
    KmlTree tree;
    tree.stepOut();
    EXPECT_TRUE(tree.failed());
  }
  {
    KmlTree tree;
    openDocument(tree);
    tree.addElement("name", "x");
    tree.stepIn();
    tree.stepIn();   // nothing new to step into
    EXPECT_TRUE(tree.failed());
  }
  {
    KmlTree tree;
    openDocument(tree);
    tree.finish();
    tree.addElement("name");
    EXPECT_TRUE(tree.failed());
  }
}

}  // namespace
}  // namespace corvanta
