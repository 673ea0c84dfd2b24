#include "export/googleearth/kml_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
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

// A sink that takes the bytes in the pieces it is given, and fails for good
// once it holds `capacity` bytes.
class PieceSink : public ByteSink {
 public:
  explicit PieceSink(std::size_t capacity = std::string::npos) : capacity_(capacity) {}
  void write(std::string_view bytes) override {
    if (failed_) return;
    if (text.size() + bytes.size() > capacity_) {
      failed_ = true;
      return;
    }
    text.append(bytes);
    ++pieces;
  }
  bool failed() const override { return failed_; }

  std::string text;
  int pieces = 0;

 private:
  std::size_t capacity_;
  bool failed_ = false;
};

// Many placemarks, numbered from `first`, enough for libxml2 to hand its
// text over in many pieces.
void writePlacemarks(KmlTree& tree, int count, int first = 0) {
  for (int i = first; i < first + count; ++i) {
    tree.addElement("Placemark");
    tree.stepIn();
    tree.addElement("name", "placemark <" + std::to_string(i) + ">");
    tree.addElement("description", std::string(100, 'd'));
    tree.stepOut();
  }
}

// Written into a sink, the document arrives in pieces while it is built and
// is the same text as the one kept in memory; the length counts what the
// sink took.
TEST(KmlTree, ASinkTakesTheSameTextInPiecesWhileItIsBuilt) {
  KmlTree kept;
  openDocument(kept);
  writePlacemarks(kept, 2000);
  const std::string expected = kept.finish();
  ASSERT_TRUE(KmlXml(expected).parsed());

  PieceSink sink;
  KmlTree tree(sink);
  openDocument(tree);
  writePlacemarks(tree, 1000);
  const std::size_t halfway = tree.textLength();
  EXPECT_EQ(halfway, sink.text.size());
  EXPECT_GT(sink.pieces, 1);   // already handed over, not held back to the end
  EXPECT_EQ(expected.compare(0, halfway, sink.text), 0);
  writePlacemarks(tree, 1000, 1000);
  EXPECT_EQ(tree.finish(), "");   // the text went to the sink
  EXPECT_FALSE(tree.failed());
  EXPECT_TRUE(sink.text == expected) << sink.text.size() << " bytes, not " << expected.size();
  EXPECT_EQ(tree.textLength(), expected.size());
}

// A sink that fails partway (a full disk) marks the tree failed, whether it
// fails early, in the middle or with the last bytes.
TEST(KmlTree, ASinkThatFailsMarksTheTreeFailed) {
  KmlTree kept;
  openDocument(kept);
  writePlacemarks(kept, 500);
  const std::size_t whole = kept.finish().size();
  for (const std::size_t capacity : {std::size_t{10}, whole / 2, whole - 1}) {
    SCOPED_TRACE(capacity);
    PieceSink sink(capacity);
    KmlTree tree(sink);
    openDocument(tree);
    writePlacemarks(tree, 500);
    tree.finish();
    EXPECT_TRUE(tree.failed());
    EXPECT_LE(tree.textLength(), capacity);
    EXPECT_EQ(tree.textLength(), sink.text.size());
  }
}

}  // namespace
}  // namespace corvanta
