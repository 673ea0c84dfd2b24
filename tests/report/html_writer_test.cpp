// The report HTML writer: every building block's exact text, the page
// state (breaks, orientation, header and footer), the text helpers, the
// picture size arithmetic.
//
// The expected texts below are written out by hand from the block
// definitions; a change of a block must change its expectation here too.
#include "report/output/html_writer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "imaging/png_codec.h"
#include "report_test_support.h"
#include "support/temporary_folder.h"

namespace corvanta {
namespace {

using corvanta::testing::itemLayout;

// An item with fixed options; writeHtml runs `body` when set.
class FakeItem : public ReportHtmlItem {
 public:
  // Defaults build a non-title item of kind 6 with an empty layout that reports itself as checked;
  // tests pick the kind and layout to steer beginItem and writeFigure.
  explicit FakeItem(int kind = 6, ReportItemLayout layout = {}, bool checked = true)
      : kind_(kind), layout_(std::move(layout)), checked_(checked) {}

  int kind() const override { return kind_; }
  bool checked() const override { return checked_; }
  ReportItemLayout layout() const override { return layout_; }
  // Writes nothing and reports false, so any text in the sink comes from the writer's own blocks.
  bool writeHtml(ReportHtmlWriter&, ReportOutputMode, const std::string&) override { return false; }

 private:
  int kind_;
  ReportItemLayout layout_;
  bool checked_;
};

// These three helpers name the layouts by what the tests show: breakBefore asks for a page break
// before the item, breakAfter for one after it, and orientation sets the item's orientation (0
// follows the page default, 1 is portrait, 2 is landscape).
ReportItemLayout breakBefore() { return itemLayout(1, 1); }
ReportItemLayout breakAfter() { return itemLayout(1, 2); }
ReportItemLayout orientation(int value) { return itemLayout(1, 0, value); }

// Fixture that owns the page setup, a string sink and one writer, and hands each test the output
// one call at a time.
class HtmlWriter : public ::testing::Test {
 protected:
  // With the footer emptied, only tests that set a footer themselves get a FOOTER comment from
  // beginItem.
  HtmlWriter() { page_.footer.clear(); }

  ReportHtmlWriter& writer() {
    // The writer is built on the first call, so a test can change page_ before its first writer()
    // call and have the writer constructed with that setup.
    if (!writer_) writer_ = std::make_unique<ReportHtmlWriter>(sink_, "/reports/out.html", page_);
    return *writer_;
  }
  // What was written since the last call.
  std::string written() {
    // taken_ marks how much of the sink earlier checks have already consumed. This relies on the
    // sink's text only ever growing.
    std::string text = sink_.text().substr(taken_);
    taken_ = sink_.text().size();
    return text;
  }

  ReportPageSetup page_;
  StringByteSink sink_;
  std::unique_ptr<ReportHtmlWriter> writer_;
  std::size_t taken_ = 0;
};

// Every line of the frame ends in CRLF, and the document body is left open between startDocument
// and endDocument.
TEST_F(HtmlWriter, DocumentFrame) {
  writer().startDocument();
  EXPECT_EQ(written(),
            "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\">\r\n<HTML>\r\n<HEAD>\r\n\t<TITLE>Corvanta Site "
            "Survey Report</TITLE>\r\n</HEAD>\r\n<BODY>\r\n");
  writer().endDocument();
  EXPECT_EQ(written(), "</BODY>\r\n</HTML>\r\n");
}

// Only the title text is escaped: "<", ">" and "&" become entities inside the bold cell, and the
// rest of the nested tables is fixed text.
TEST_F(HtmlWriter, TitleBlockEscapesTheTitle) {
  writer().writeTitleBlock("Floor <2> & roof");
  EXPECT_EQ(written(),
            "<table width=\"80%\" border=\"0\" align=\"center\" cellspacing=\"0\" cellpadding=\"0\">\r\n<tr>\r\n\t<td "
            "align=\"center\">\r\n\t\t<table border=\"2\" cellspacing=\"0\" cellpadding=\"0\">\r\n\t\t<tr>\r\n\t\t\t<"
            "td>\r\n\t\t\t\t<table border=\"0\" cellspacing=\"0\" cellpadding=\"5\">\r\n\t\t\t\t<tr>\r\n\t\t\t\t\t<td>&"
            "nbsp;</td>\r\n\t\t\t\t\t<td>&nbsp;</td>\r\n\t\t\t\t\t<td align=\"center\">\r\n\t\t\t\t\t\t<font "
            "size=\"+2\" color=\"#003399\" face=\"arial,helvetica,verdana,lucida,ms sans "
            "serif\">\r\n\t\t\t\t\t\t\t<b>Floor &lt;2&gt; &amp; "
            "roof</b>\r\n\t\t\t\t\t\t</font>\r\n\t\t\t\t\t</td>\r\n\t\t\t\t\t<td>&nbsp;</td>\r\n\t\t\t\t\t<td>&nbsp;</"
            "td>\r\n\t\t\t\t</tr>\r\n\t\t\t\t</table>\r\n\t\t\t</td>\r\n\t\t</tr>\r\n\t\t</table>\r\n\t</td>\r\n</"
            "tr>\r\n</table>\r\n\r\n<br>\r\n");
}

// A spacer of n lines is a pre block holding n CRLFs. Zero lines writes nothing at all, not even
// an empty pre block.
TEST_F(HtmlWriter, Spacer) {
  const std::vector<std::pair<int, std::string>> cases = {
      {0, ""},
      {1, "<pre>\r\n</pre>\r\n"},
      {3, "<pre>\r\n\r\n\r\n</pre>\r\n"},
  };
  for (const auto& [lines, expected] : cases) {
    writer().writeSpacer(lines);
    EXPECT_EQ(written(), expected) << lines << " lines";
  }
}

// The figure counter holds the next number to hand out and advances only on numbered captions.
// Three numbered cases use 1, 2 and 3, so it ends at 4.
TEST_F(HtmlWriter, CaptionsNumberOnlyNumberedFigures) {
  struct Case {
    bool numbered;
    std::string caption;
    bool inTable;
    std::string expected;
  };
  // inTable chooses between a table row and a centered line. A numbered empty caption drops the
  // colon and prints "Figure 2" alone, and an unnumbered empty caption outside a table writes
  // nothing.
  const std::vector<Case> cases = {
      {true, "Signal <dBm>", false, "<center><b>Figure 1: Signal &lt;dBm&gt;</b></center>\r\n"},
      {true, "", true, "\t\t\t\t<tr>\r\n\t\t\t\t\t<td align=center>\r\n\t\t\t\t\t\t<b>Figure 2</b>\r\n\t\t\t\t\t</td>\r\n\t\t\t\t</tr>\r\n"},
      {false, "Noise", true, "\t\t\t\t<tr>\r\n\t\t\t\t\t<td align=center>\r\n\t\t\t\t\t\t<b>Noise</b>\r\n\t\t\t\t\t</td>\r\n\t\t\t\t</tr>\r\n"},
      // An unnumbered caption is escaped just as a numbered one.
      {false, "a<b>", false, "<center><b>a&lt;b&gt;</b></center>\r\n"},
      {false, "", false, ""},
      {true, "Last", false, "<center><b>Figure 3: Last</b></center>\r\n"},
  };
  for (const Case& c : cases) {
    writer().writeCaption(c.numbered, c.caption, c.inTable);
    EXPECT_EQ(written(), c.expected) << c.caption;
  }
  EXPECT_EQ(writer().figureCounter(), 4);
}

TEST_F(HtmlWriter, CenteredImage) {
  // The source goes through attribute quoting, so the embedded quote becomes &quot;. The numbered
  // caption takes Figure 1 from a fresh counter.
  writer().writeCenteredImage("pics/a\"b.png", true, "Plan", 640, 480);
  EXPECT_EQ(written(),
            "\t\t<center><img src=\"pics/a&quot;b.png\" width=640 height=480></center>\r\n"
            "<center><b>Figure 1: Plan</b></center>\r\n");
}

TEST_F(HtmlWriter, FigureWithNumberAndCaption) {
  // Resolution 1 in Pdf mode gives a printable width of 936, so the outer cellpadding is 936/150 =
  // 6 and the inner cellspacing is 936/100 = 9, matching the expected table attributes.
  writer().configure(1, ReportOutputMode::Pdf);  // 144 dpi, printable width 936
  const FakeItem graph(4, itemLayout(0, 0, 0, "Coverage"));
  // The picture sits next to /reports/out.html, so its source becomes the bare file name out3.png.
  writer().writeFigure(graph, ReportOutputMode::Pdf, "/reports/out3.png", 800, 600);
  // need = (936/30 + 600) / 144 + 0.125 + (8/90 + 1) x 0.15151516 + (936/60) / 144 = 4.7626
  EXPECT_EQ(written(),
            "<!-- NEED 4.76in -->\r\n<table align=center border=1 cellspacing=0 cellpadding=6>\r\n\t<tr>\r\n\t\t<td>"
            "\r\n\t\t\t<table width=800 align=center border=1 cellspacing=9 cellpadding=0>\r\n\t\t\t\t<tr>\r\n\t\t\t\t"
            "\t<td align=center>\r\n\t\t\t\t\t\t<img src=\"out3.png\" width=800 "
            "height=600>\r\n\t\t\t\t\t</td>\r\n\t\t\t\t</tr>\r\n"
            "\t\t\t\t<tr>\r\n\t\t\t\t\t<td align=center>\r\n\t\t\t\t\t\t<b>Figure 1: "
            "Coverage</b>\r\n\t\t\t\t\t</td>\r\n\t\t\t\t</tr>\r\n"
            "\t\t\t</table>\r\n\t\t</td>\r\n\t</tr>\r\n</table>\r\n<br>\r\n");
  // A figure with no break after it leaves the writer off the page start.
  EXPECT_FALSE(writer().atPageStart());
}

TEST_F(HtmlWriter, FigureWithoutCaptionNeedsLessAndBreaksAfter) {
  const FakeItem graph(4, itemLayout(1, 2));
  // The layout asks for a break after the figure, and there is no caption. The unconfigured writer
  // works at 96 dpi with a printable width of 680.
  writer().writeFigure(graph, ReportOutputMode::Html, "/reports/pics/graph.png", 500, 500);
  // (680/30 + 500) / 96 + 0.125 = 5.5583; cellpadding 680/150, cellspacing 680/100
  EXPECT_EQ(written(),
            "<!-- NEED 5.56in -->\r\n<table align=center border=1 cellspacing=0 cellpadding=4>\r\n\t<tr>\r\n\t\t<td>"
            "\r\n\t\t\t<table width=500 align=center border=1 cellspacing=6 cellpadding=0>\r\n\t\t\t\t<tr>\r\n\t\t\t\t"
            "\t<td align=center>\r\n\t\t\t\t\t\t<img src=\"pics/graph.png\" width=500 "
            "height=500>\r\n\t\t\t\t\t</td>\r\n\t\t\t\t</tr>\r\n"
            "\t\t\t</table>\r\n\t\t</td>\r\n\t</tr>\r\n</table>\r\n<br>\r\n"
            "<!-- PAGE BREAK -->\r\n<BR><HR><BR>\r\n");
  // The Html-mode break writes the visible HR marker and puts the writer back at a page start.
  EXPECT_TRUE(writer().atPageStart());
  // No number was used because there was no caption, so the counter still offers 1.
  EXPECT_EQ(writer().figureCounter(), 1);
}

TEST_F(HtmlWriter, DetailsBlocks) {
  writer().beginDetailsTable();
  EXPECT_EQ(written(), "<table border=\"1\" width=\"90%\" align=\"center\" cellspacing=\"0\" cellpadding=\"6\">\r\n");

  // The section opens a row and an inner table that stay open until endDetailsSection. Its NEED
  // comment is written before the row.
  writer().writeDetailsSection("Access <Points>", 3);
  EXPECT_EQ(written(),
            "<!-- NEED 1.67in -->\r\n<tr>\r\n\t<td>\r\n\t\t<table border=\"0\" width=\"100%\" cellspacing=\"0\" "
            "cellpadding=\"6\">\r\n\t\t<tr>\r\n\t\t\t<td valign=\"top\" colspan=\"2\">\r\n\t\t\t\t<font size=\"+1\" "
            "face=\"arial,helvetica,verdana,lucida,ms sans serif\">\r\n\t\t\t\t<b>Access "
            "&lt;Points&gt;</b>\r\n\t\t\t\t</font>\r\n\t\t\t</td>\r\n\t\t</tr>\r\n");

  // The label is written as given, which lets it carry entities such as &nbsp;. The value is
  // escaped, so "&" becomes &amp;.
  writer().writeDetailsRow("Survey&nbsp;File:", "a & b");
  EXPECT_EQ(written(),
            "\t\t<tr>\r\n\t\t\t<td width=\"200\" align=\"right\">\r\n\t\t\t\t<font "
            "face=\"arial,helvetica,verdana,lucida,ms sans "
            "serif\">\r\n\t\t\t\t<b>Survey&nbsp;File:</b>\r\n\t\t\t\t</font>\r\n\t\t\t</td>\r\n\t\t\t<td>\r\n\t\t\t\ta "
            "&amp; b\r\n\t\t\t</td>\r\n\t\t</tr>\r\n");

  writer().endDetailsSection();
  EXPECT_EQ(written(), "\t\t</table>\r\n\t</td>\r\n</tr>\r\n\r\n");

  const std::vector<std::string> headings = {"SSID", "<Ch>"};
  // Headings are escaped and centered in bold, inside a grid table nested in the right-hand cell
  // of a new row.
  writer().beginDetailsGrid(headings);
  EXPECT_EQ(written(),
            "\t\t<tr>\r\n\t\t\t<td width=\"200\" align=\"right\">\r\n\t\t\t</td>\r\n\t\t\t<td>\r\n\t\t\t\t<table "
            "border=\"1\" width=\"100%\" cellspacing=\"0\" cellpadding=\"4\">\r\n\t\t\t\t<tr>\r\n"
            "\t\t\t\t\t<td align=\"center\">\r\n\t\t\t\t\t\t<b>SSID</b>\r\n\t\t\t\t\t</td>\r\n"
            "\t\t\t\t\t<td align=\"center\">\r\n\t\t\t\t\t\t<b>&lt;Ch&gt;</b>\r\n\t\t\t\t\t</td>\r\n"
            "\t\t\t\t</tr>\r\n");

  const std::vector<std::string> cells = {"Lab & Office", "", "11"};
  // The flags center cells by position. The empty second cell is written as a single space, and
  // the third cell, which has no flag, gets no align attribute.
  writer().writeDetailsGridRow(cells, {false, true});
  EXPECT_EQ(written(),
            "\t\t\t\t<tr>\r\n"
            "\t\t\t\t\t<td>\r\n\t\t\t\t\t\tLab &amp; Office\r\n\t\t\t\t\t</td>\r\n"
            "\t\t\t\t\t<td align=\"center\">\r\n\t\t\t\t\t\t \r\n\t\t\t\t\t</td>\r\n"
            "\t\t\t\t\t<td>\r\n\t\t\t\t\t\t11\r\n\t\t\t\t\t</td>\r\n"
            "\t\t\t\t</tr>\r\n");

  const std::vector<std::string> spanCells = {"Total", "7"};
  // With 5 columns and 2 cells, the last cell spans what is left after the cells before it: 5 − 1
  // gives colspan 4.
  writer().writeDetailsGridSpanRow(spanCells, 5);
  EXPECT_EQ(written(),
            "\t\t\t\t<tr>\r\n"
            "\t\t\t\t\t<td>\r\n\t\t\t\t\t\tTotal\r\n\t\t\t\t\t</td>\r\n"
            "\t\t\t\t\t<td colspan=\"4\">\r\n\t\t\t\t\t\t7\r\n\t\t\t\t\t</td>\r\n"
            "\t\t\t\t</tr>\r\n");

  // Each end call closes exactly what its begin call opened, so the calls must nest: table,
  // section or grid, then rows.
  writer().endDetailsGrid();
  EXPECT_EQ(written(), "\t\t\t\t</table>\r\n\t\t\t</td>\r\n\t\t</tr>\r\n");
  writer().endDetailsTable();
  EXPECT_EQ(written(), "</table>\r\n");
}

// The title is written at font size +3 and the author and date at +1. Empty fields leave out their
// lines.
TEST_F(HtmlWriter, TitlePageTextRows) {
  const std::string font3 = "\t\t<font size=\"+3\" face=\"arial,helvetica,verdana,lucida,ms sans serif\">";
  const std::string font1 = "\t\t<font size=\"+1\" face=\"arial,helvetica,verdana,lucida,ms sans serif\">";
  struct Case {
    std::string title, author, date;
    HtmlHorizontalAlign horizontal;
    HtmlVerticalAlign vertical;
    int height;
    std::string expected;
  };
  // A height of 0 leaves out the height attribute. The rule line appears only in the first case,
  // where a title is followed by author and date, and a row with no text at all holds a single
  // &nbsp;.
  const std::vector<Case> cases = {
      {"Site A", "J. <Smith>", "May 1", HtmlHorizontalAlign::Left, HtmlVerticalAlign::Bottom, 300,
       "<tr>\r\n\t<td height=300 valign=bottom align=left>\r\n\t\t<br>\r\n" + font3 + "Site A</font>\r\n\t\t<br>\r\n" +
           "\t\t<hr size=4>\r\n" + font1 + "J. &lt;Smith&gt;</font>\r\n\t\t<br>\r\n" + font1 +
           "May 1</font>\r\n\t\t<br>\r\n\t\t<br>\r\n\t</td>\r\n</tr>\r\n"},
      {"Site A", "", "", HtmlHorizontalAlign::Center, HtmlVerticalAlign::Center, 0,
       "<tr>\r\n\t<td valign=center align=center>\r\n\t\t<br>\r\n" + font3 +
           "Site A</font>\r\n\t\t<br>\r\n\t\t<br>\r\n\t</td>\r\n</tr>\r\n"},
      {"", "", "May 1", HtmlHorizontalAlign::Right, HtmlVerticalAlign::Top, 0,
       "<tr>\r\n\t<td valign=top align=right>\r\n\t\t<br>\r\n" + font1 +
           "May 1</font>\r\n\t\t<br>\r\n\t\t<br>\r\n\t</td>\r\n</tr>\r\n"},
      {"", "", "", HtmlHorizontalAlign::Center, HtmlVerticalAlign::Bottom, 0,
       "<tr>\r\n\t<td valign=bottom align=center>\r\n\t\t<br>\r\n\t\t&nbsp;\r\n\t\t<br>\r\n\t</td>\r\n</tr>\r\n"},
  };
  for (const Case& c : cases) {
    writer().writeTitlePageTextRow(c.title, c.author, c.date, c.horizontal, c.vertical, c.height);
    EXPECT_EQ(written(), c.expected) << c.title << "/" << c.author << "/" << c.date;
  }
}

TEST_F(HtmlWriter, TitlePageImageRows) {
  // Unlike the text row, the image row writes align before valign. The file name is
  // attribute-quoted.
  writer().writeTitlePageImageRow("logo \"a\".png", HtmlHorizontalAlign::Right, HtmlVerticalAlign::Center, 120, 200,
                                  100);
  EXPECT_EQ(written(),
            "<tr>\r\n\t<td height=120 align=right valign=center>\r\n\t\t<img src=\"logo &quot;a&quot;.png\" width=200 "
            "height=100>\r\n\t</td>\r\n</tr>\r\n");
  // An empty picture name gives an &nbsp; cell with no img tag, and height 0 leaves out the height
  // attribute.
  writer().writeTitlePageImageRow("", HtmlHorizontalAlign::Left, HtmlVerticalAlign::Top, 0, 0, 0);
  EXPECT_EQ(written(), "<tr>\r\n\t<td align=left valign=top>\r\n\t\t&nbsp;\r\n\t</td>\r\n</tr>\r\n");
}

// --- Page state ---

TEST_F(HtmlWriter, PageBreaksAreNeverDoubled) {
  // The writer starts at a page start, so a break before the first item would only make an empty
  // page.
  const FakeItem first(6, breakBefore());
  writer().beginItem(first, ReportOutputMode::Pdf);
  EXPECT_EQ(written(), "") << "the report starts at a page start";
  // Ending any item moves the writer off the page start.
  writer().endItem(first, ReportOutputMode::Pdf);
  EXPECT_FALSE(writer().atPageStart());

  const FakeItem after(6, breakAfter());
  writer().beginItem(after, ReportOutputMode::Pdf);
  // The break after comes from endItem. In Pdf mode it is only the converter comment, with no
  // visible HR.
  writer().endItem(after, ReportOutputMode::Pdf);
  EXPECT_EQ(written(), "<!-- PAGE BREAK -->\r\n");

  const FakeItem before(6, breakBefore());
  // The break after already left the writer at a page start, so this break before is dropped.
  writer().beginItem(before, ReportOutputMode::Pdf);
  EXPECT_EQ(written(), "") << "a break after followed by a break before is one break";
  writer().endItem(before, ReportOutputMode::Pdf);

  // After endItem the writer is off the page start, so the same break-before item now does write
  // its break.
  writer().beginItem(before, ReportOutputMode::Pdf);
  EXPECT_EQ(written(), "<!-- PAGE BREAK -->\r\n");
}

// In Html and Preview mode a break also draws a visible rule for the reader, since there is no
// converter to start a new page.
TEST_F(HtmlWriter, HtmlReportsShowTheirPageBreaks) {
  const FakeItem plain;
  const FakeItem before(6, breakBefore());
  const FakeItem after(6, breakAfter());
  writer().beginItem(plain, ReportOutputMode::Html);
  writer().endItem(plain, ReportOutputMode::Html);
  writer().beginItem(before, ReportOutputMode::Html);
  EXPECT_EQ(written(), "<!-- PAGE BREAK -->\r\n<BR><HR><BR>\r\n");
  // endItem acts on the layout of the item it is given. Here that is the break-after item, which
  // was never begun.
  writer().endItem(after, ReportOutputMode::Html);
  EXPECT_EQ(written(), "<!-- PAGE BREAK -->\r\n<BR><HR><BR>\r\n");
}

TEST_F(HtmlWriter, OrientationIsAnnouncedOnlyInPdfAndOnlyWhenItChanges) {
  // With a page default of 1, items whose orientation is 0 come out landscape, as step 1 shows.
  page_.defaultOrientation = 1;
  const FakeItem byDefault(6, orientation(0));
  const FakeItem portrait(6, orientation(1));
  const FakeItem landscape(6, orientation(2));
  struct Step {
    const FakeItem* item;
    ReportOutputMode mode;
    std::string expected;
  };
  // Only Pdf steps announce, and only on a change of orientation. Step 2 is already landscape.
  // Step 4 switches to portrait. Step 5 repeats portrait and the Preview step 5 writes nothing. So
  // the byDefault item in the last step announces landscape again.
  const std::vector<Step> steps = {
      {&byDefault, ReportOutputMode::Html, ""},
      {&byDefault, ReportOutputMode::Pdf, "<!-- MEDIA LANDSCAPE YES -->\r\n"},
      {&landscape, ReportOutputMode::Pdf, ""},
      {&portrait, ReportOutputMode::Pdf, "<!-- MEDIA LANDSCAPE NO -->\r\n"},
      {&portrait, ReportOutputMode::Pdf, ""},
      {&portrait, ReportOutputMode::Preview, ""},
      {&byDefault, ReportOutputMode::Pdf, "<!-- MEDIA LANDSCAPE YES -->\r\n"},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    writer().beginItem(*steps[i].item, steps[i].mode);
    EXPECT_EQ(written(), steps[i].expected) << "step " << i;
  }
}

TEST_F(HtmlWriter, HeaderAndFooterGoBeforeTheFirstItemOnly) {
  page_.header = "Site \"A\"";
  page_.footer = "@PAGE of @PAGES";
  // A title-page item first gets the TOP marker. The footer comes before the header, and both pass
  // through headerFooterText, so @PAGE becomes $PAGE and the quotes are backslashed.
  const FakeItem titlePage(ReportHtmlItem::kTitlePageKind);
  writer().beginItem(titlePage, ReportOutputMode::Pdf);
  EXPECT_EQ(written(),
            "<!-- TOP -->&nbsp;\r\n<!-- FOOTER CENTER \"$PAGE of $PAGES\" --><!-- HEADER CENTER \"Site \\\"A\\\"\" "
            "-->\r\n");
  writer().endItem(titlePage, ReportOutputMode::Pdf);
  // Header and footer go out only once, before the first item begun.
  writer().beginItem(titlePage, ReportOutputMode::Pdf);
  EXPECT_EQ(written(), "");
}

TEST_F(HtmlWriter, HeaderAloneAndNoTopForOtherItems) {
  page_.header = "Header";
  const FakeItem text(6);
  writer().beginItem(text, ReportOutputMode::Html);
  // An item that is not a title page gets no TOP marker. A header alone writes only its own
  // comment line.
  EXPECT_EQ(written(), "<!-- HEADER CENTER \"Header\" -->\r\n");
}

TEST_F(HtmlWriter, NoHeaderNorFooterWritesNoComments) {
  const FakeItem titlePage(ReportHtmlItem::kTitlePageKind);
  writer().beginItem(titlePage, ReportOutputMode::Pdf);
  EXPECT_EQ(written(), "");
  // The first item is used up by beginItem even when it writes nothing.
  EXPECT_FALSE(writer().firstItem());
}

// A header or footer must stay inside its comment: the converter, like a
// browser, ends a comment at the first "-->", and what follows would be
// markup or another converter command.
TEST_F(HtmlWriter, HeaderCannotEndItsComment) {
  // These header and footer texts try to close the comment early, start a converter command and
  // add markup. The footer ends right in "-->".
  page_.header = "A --> <!-- PAGE BREAK --> <b>bold</b> ---";
  page_.footer = "x-->";
  const FakeItem text(6);
  writer().beginItem(text, ReportOutputMode::Pdf);
  const std::string line = written();
  const std::vector<std::string> comments = {"<!-- FOOTER CENTER ", "<!-- HEADER CENTER "};
  // at walks along the output line, from one expected comment to the next.
  std::size_t at = 0;
  for (const std::string& start : comments) {
    ASSERT_EQ(line.compare(at, start.size(), start), 0) << line;
    // The first "-->" after the start must come before any further "<!--". Otherwise the text has
    // left its comment.
    const std::size_t end = line.find("-->", at);
    const std::size_t nextComment = line.find("<!--", at + 4);
    ASSERT_NE(end, std::string::npos);
    EXPECT_TRUE(nextComment == std::string::npos || end < nextComment) << line;
    // The closing "-->" must directly follow the closing quote of the text, so no escaped text can
    // end the comment early.
    EXPECT_EQ(line.compare(end - 2, 5, "\" -->"), 0) << "the comment ends only after its quoted text: " << line;
    // The comment body, from after "<!--" up to its end, must hold no "--" at all.
    EXPECT_EQ(line.substr(at + 4, end - at - 4).find("--"), std::string::npos) << line;
    // Skip the three characters of "-->" to reach the next comment.
    at = end + 3;
  }
  // After the two comments only the line's CRLF is left.
  EXPECT_EQ(line.substr(at), "\r\n");
}

// --- Text helpers ---

TEST(HeaderFooterText, EscapesAndCodes) {
  // @ codes are turned into $ codes without regard to case, while unknown ones such as @PAG or a
  // lone @ stay as they are. "$" and "\" are doubled and quotes are backslashed. In every "--",
  // each dash after the first gets a backslash, so "--->" becomes "-\-\->".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"@PAGE of @PAGES", "$PAGE of $PAGES"},
      {"@page of @Pages", "$page of $Pages"},
      {"@DATE @time", "$DATE $time"},
      {"mail@example.com @PAG @", "mail@example.com @PAG @"},
      {"$5 costs $$", "$$5 costs $$$$"},
      {"C:\\Reports", "C:\\\\Reports"},
      {"\"quoted\"", "\\\"quoted\\\""},
      {"a-b", "a-b"},
      {"a--b", "a-\\-b"},
      {"--->", "-\\-\\->"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(headerFooterText(text), expected) << text;
}

TEST(ToHtmlText, Escaping) {
  // Leading spaces become &nbsp; one for one, while spaces later in a line are kept. A tab becomes
  // the fixed "&nbsp; " run shown. Both CRLF and LF become "<br>" plus CRLF, the leading-space
  // rule starts over on each line, and quotes are left alone.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a < b && c > d", "a &lt; b &amp;&amp; c &gt; d"},
      {"  two spaces  inside", "&nbsp;&nbsp;two spaces  inside"},
      {"\tindented", "&nbsp; &nbsp; &nbsp; &nbsp; indented"},
      {" \t x", "&nbsp;&nbsp; &nbsp; &nbsp; &nbsp; &nbsp;x"},
      {"one\r\n  two\nthree ", "one<br>\r\n&nbsp;&nbsp;two<br>\r\nthree "},
      {"x\n\n y", "x<br>\r\n<br>\r\n&nbsp;y"},
      {"\"quotes\" stay", "\"quotes\" stay"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(toHtmlText(text), expected) << text;
}

TEST(QuoteAttribute, QuotesOnly) {
  // Only double quotes change. Angle brackets and "&" pass through, so this quoting is for
  // attribute values only.
  EXPECT_EQ(quoteAttribute("a \"b\" <c> & d"), "a &quot;b&quot; <c> & d");
}

TEST(RelativePath, Cases) {
  struct Case {
    std::string from, to, expected;
  };
  // The shared prefix counts only up to a separator, and ".." parts are resolved first. A URL or
  // an empty target is returned unchanged. Comparison keeps case, so "Out" is treated as a folder
  // below /r.
  const std::vector<Case> cases = {
      {"/tmp/CVtmp0.html", "/tmp/CVtmp3.png", "CVtmp3.png"},
      {"/home/u/reports/report.html", "/home/u/reports/pics/report1.png", "pics/report1.png"},
      {"/home/u/a/b.html", "/home/u/c/d.png", "../c/d.png"},
      {"/home/u/a/b/c.html", "/home/u/x.png", "../../x.png"},
      // Agreement must end at a separator: "bc" is not the folder "b".
      {"/a/bc/x.html", "/a/b/y.png", "../b/y.png"},
      {"/a/b/../c/x.html", "/a/c/y.png", "y.png"},
      {"/r/out.html", "http://example.com/p.png", "http://example.com/p.png"},
      {"/r/out.html", "", ""},
      {"/r/out.html", "/r/Out/P.png", "Out/P.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(relativePath(c.from, c.to), c.expected) << c.from << " -> " << c.to;
}

TEST(RelativePath, RelativePathsAreTakenFromTheWorkingFolder) {
  const std::string cwd = std::filesystem::current_path().string();
  // Two relative paths are both taken against the working folder, so a picture below it keeps its
  // relative form.
  EXPECT_EQ(relativePath("out.html", "pics/a.png"), "pics/a.png");
  // A relative target is made absolute from the working folder before it is compared.
  EXPECT_EQ(relativePath("/elsewhere/out.html", "a.png"), relativePath("/elsewhere/out.html", cwd + "/a.png"));
}

// Sources are relative to the output; for the PDF converter, which looks
// for a source beginning with "../" one folder too deep, a picture outside
// the output's folder is named by its absolute path.
TEST(ImageSource, RelativeButNeverClimbingForTheConverter) {
  // The last two Pdf cases show that the absolute form is normalized: "../" and "./" are resolved,
  // giving /r/site/a.png.
  const struct {
    ReportOutputMode mode;
    std::string picture;
    std::string source;
  } cases[] = {
      {ReportOutputMode::Html, "/r/out/a.png", "a.png"},
      {ReportOutputMode::Html, "/r/out/pics/a.png", "pics/a.png"},
      {ReportOutputMode::Html, "/r/site/a.png", "../site/a.png"},
      {ReportOutputMode::Preview, "/r/site/a.png", "../site/a.png"},
      {ReportOutputMode::Pdf, "/r/out/a.png", "a.png"},
      {ReportOutputMode::Pdf, "/r/out/pics/a.png", "pics/a.png"},
      {ReportOutputMode::Pdf, "/r/site/a.png", "/r/site/a.png"},
      {ReportOutputMode::Pdf, "/r/out/../site/./a.png", "/r/site/a.png"},
      {ReportOutputMode::Pdf, "/elsewhere/a.png", "/elsewhere/a.png"},
  };
  StringByteSink sink;
  // The writer is built over an empty page setup. Only its output path /r/out/report.html matters
  // for imageSource.
  const ReportHtmlWriter writer(sink, "/r/out/report.html", ReportPageSetup{});
  for (const auto& c : cases) {
    EXPECT_EQ(writer.imageSource(c.picture, c.mode), c.source) << c.picture << " in mode " << static_cast<int>(c.mode);
  }
}

TEST(ImageSize, ReadsThePictureHeader) {
  corvanta::testing::TemporaryFolder folder;
  // A 37 by 21 picture filled with the default Bgra value, saved as PNG to check that the size is
  // read from the file's header.
  auto image = Image::create(37, 21, Bgra{});
  ASSERT_TRUE(image.ok());
  ASSERT_EQ(savePng(image.value(), folder / "pic.png"), std::nullopt);
  EXPECT_EQ(imageSize(folder / "pic.png"), (PixelSize{37, 21}));

  // A text file, a missing file and a folder all come back as 0 by 0 rather than as a failure.
  std::ofstream(folder / "text.png") << "not a picture";
  EXPECT_EQ(imageSize(folder / "text.png"), (PixelSize{0, 0}));
  EXPECT_EQ(imageSize(folder / "missing.png"), (PixelSize{0, 0}));
  EXPECT_EQ(imageSize(folder.path()), (PixelSize{0, 0}));
}

// --- Geometry ---

TEST(WriterGeometry, ConfigureByResolutionAndMode) {
  struct Case {
    int resolution;
    ReportOutputMode mode;
    int paperWidth, leftMargin, rightMargin;
    int imageDpi, pageDpi, printableWidth;
  };
  // The page dpi is 96, 144 or 192 for resolution 0, 1 or 2. The image dpi follows it only in Pdf
  // mode and stays 96 in Html and Preview. The printable width is (paper − margins) × page dpi /
  // 100, truncated: 702 × 144 / 100 = 1010.88 gives 1010.
  const std::vector<Case> cases = {
      {0, ReportOutputMode::Pdf, 850, 100, 100, 96, 96, 624},
      {1, ReportOutputMode::Pdf, 850, 100, 100, 144, 144, 936},
      {2, ReportOutputMode::Pdf, 850, 100, 100, 192, 192, 1248},
      {2, ReportOutputMode::Html, 850, 100, 100, 96, 192, 1248},
      {1, ReportOutputMode::Preview, 827, 50, 75, 96, 144, 1010},
      {1, ReportOutputMode::Pdf, 827, 100, 100, 144, 144, 902},
  };
  for (const Case& c : cases) {
    StringByteSink sink;
    ReportPageSetup page;
    page.paperWidth = c.paperWidth;
    page.leftMargin = c.leftMargin;
    page.rightMargin = c.rightMargin;
    ReportHtmlWriter writer(sink, "/r/out.html", page);
    writer.configure(c.resolution, c.mode);
    EXPECT_EQ(writer.imageDpi(), c.imageDpi) << c.resolution;
    EXPECT_EQ(writer.pageDpi(), c.pageDpi) << c.resolution;
    EXPECT_EQ(writer.printableWidth(), c.printableWidth) << c.resolution;
    // The line height is five thirty-thirds of an inch at the image dpi, so 96 dpi gives about
    // 14.545 pixels.
    EXPECT_FLOAT_EQ(writer.lineHeight(), static_cast<float>(c.imageDpi) * 0.15151516f);
  }
}

TEST(WriterGeometry, UnconfiguredWriterAndPrintableHeight) {
  StringByteSink sink;
  ReportHtmlWriter writer(sink, "/r/out.html", ReportPageSetup{});
  // Before configure the writer works at 96 dpi and is at a page start.
  EXPECT_EQ(writer.imageDpi(), 96);
  EXPECT_EQ(writer.printableWidth(), 680);
  EXPECT_NEAR(writer.lineHeight(), 96.0 * 5 / 33, 1e-4);
  EXPECT_TRUE(writer.atPageStart());
  // 1100 x 96/100 - 50 x 96/100 - 50 x 96/100, each product truncated
  EXPECT_EQ(writer.printableHeight(), 1056 - 48 - 48);
}

// The need the figure block claims, read back from its NEED comment.
float figureNeedInches(ReportHtmlWriter& writer, StringByteSink& sink, PixelSize size) {
  // A 200-character caption stands in for the longest caption, so the measured need covers a full
  // caption.
  const FakeItem graph(4, itemLayout(0, 0, 0, std::string(200, 'c')));
  const std::size_t start = sink.text().size();
  writer.writeFigure(graph, ReportOutputMode::Pdf, "/r/p.png", size.width, size.height);
  const std::string block = sink.text().substr(start);
  const std::size_t at = block.find("<!-- NEED ");
  // stof reads the number after "<!-- NEED " and stops at the "in" that follows it.
  return std::stof(block.substr(at + 10));
}

// Over papers, margins, resolutions and orientations: a graph picture fits
// the frame of its figure across the page, and the whole figure block with
// the longest caption, the page header and the footer fits the page's
// height, so that the converter never has to shrink or split it.
TEST(WriterGeometry, ReportImagesFitThePage) {
  // Paper sizes and margins are in hundredths of an inch, as the conversion to pageInches divides
  // by 100.
  struct Paper {
    int width, height, left, right, top, bottom;
  };
  const std::vector<Paper> papers = {
      {850, 1100, 100, 100, 50, 50},  // letter, the report's default margins
      {827, 1169, 100, 100, 50, 50},  // A4
      {850, 1100, 50, 50, 50, 50},    // narrow side margins: landscape is short
      {850, 1100, 100, 100, 300, 300},
  };
  for (const Paper& paper : papers) {
    for (int resolution : {0, 1, 2}) {
      for (int orientationValue : {1, 2}) {
        for (FigureShape shape : {FigureShape::Square, FigureShape::Wide}) {
          StringByteSink sink;
          ReportPageSetup page;
          page.paperWidth = paper.width;
          page.paperHeight = paper.height;
          page.leftMargin = paper.left;
          page.rightMargin = paper.right;
          page.topMargin = paper.top;
          page.bottomMargin = paper.bottom;
          ReportHtmlWriter writer(sink, "/r/out.html", page);
          writer.configure(resolution, ReportOutputMode::Pdf);
          // A picture sized for the configured page, the given orientation (2 is landscape) and a
          // square or wide shape.
          const PixelSize size = writer.reportImageSize(shape, orientationValue);
          const std::string where = std::to_string(paper.width) + "x" + std::to_string(paper.height) + " margins " +
                                    std::to_string(paper.left) + "/" + std::to_string(paper.top) + " res " +
                                    std::to_string(resolution) + " orientation " +
                                    std::to_string(orientationValue) +
                                    (shape == FigureShape::Square ? " square" : " wide");

          const int pw = writer.printableWidth();
          // Across the page, the picture plus cellpadding pw/150 and cellspacing pw/100 on both
          // sides, plus 8 more, must stay within the printable width.
          EXPECT_LE(size.width + 2 * (pw / 150) + 2 * (pw / 100) + 8, pw) << where;
          if (shape == FigureShape::Square) {
            EXPECT_EQ(size.width, size.height) << where;
          } else {
            // A wide picture is two-thirds as high as it is wide, with integer division: 898 gives
            // 598.
            EXPECT_EQ(size.height, size.width * 2 / 3) << where;
          }
          // In landscape the paper's width becomes the length of the page.
          const int paperLength = orientationValue == 2 ? paper.width : paper.height;
          const float pageInches = static_cast<float>(paperLength - paper.top - paper.bottom) / 100.0f;
          // The page header and footer each take one line height, in inches (5/33 of an inch).
          const float headerAndFooter = 2 * 0.15151516f;
          const float used = figureNeedInches(writer, sink, size) + headerAndFooter;
          EXPECT_LE(used, pageInches + 0.01f) << where;
          // ... and it does not waste the page: one side is at its limit.
          const bool widthAtLimit = size.width + 2 * (pw / 150) + 2 * (pw / 100) + 8 == pw;
          // The height counts as used up when it is within 3 image pixels of the page.
          const bool heightAtLimit = used > pageInches - 3.0f / static_cast<float>(writer.imageDpi());
          EXPECT_TRUE(widthAtLimit || heightAtLimit) << where;
        }
      }
    }
  }
}

// The default page setup at resolution 1 in Pdf mode gives a printable width of 936.
TEST(WriterGeometry, ReportImageSizeOfTheDefaultPage) {
  StringByteSink sink;
  ReportPageSetup page;
  ReportHtmlWriter writer(sink, "/r/out.html", page);
  writer.configure(1, ReportOutputMode::Pdf);
  // 936 - 2 x 6 - 2 x 9 - 8 across; the page (10 in at 144 dpi) is tall enough.
  EXPECT_EQ(writer.reportImageSize(FigureShape::Square, 0), (PixelSize{898, 898}));
  // The wide shape keeps the width at 898 and takes 898 × 2 / 3 = 598 for its height.
  EXPECT_EQ(writer.reportImageSize(FigureShape::Wide, 0), (PixelSize{898, 598}));

  // Narrow side margins in landscape: the page's height decides.
  page.leftMargin = page.rightMargin = 50;
  // A page default of 1 makes orientation 0 landscape, as in the orientation test.
  page.defaultOrientation = 1;
  ReportHtmlWriter wide(sink, "/r/out.html", page);
  wide.configure(1, ReportOutputMode::Pdf);
  // (850 - 100) x 144/100 - ceil(1080/30 + 18 + 5 x 21.818 + 1080/60)
  EXPECT_EQ(wide.reportImageSize(FigureShape::Square, 0), (PixelSize{898, 898}));
  // In portrait the printable width of 750 × 144 / 100 = 1080 leaves 1080 − 2 × 7 − 2 × 10 − 8 =
  // 1038 across, since 1080/150 gives 7 and 1080/100 gives 10.
  EXPECT_EQ(wide.reportImageSize(FigureShape::Square, 1).width, 1038) << "portrait: the width decides";
}

}  // namespace
}  // namespace corvanta
