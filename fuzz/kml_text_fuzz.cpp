// Puts arbitrary bytes, as a survey text (an SSID, a name, notes), through
// the repair that makes survey texts safe for KML and through the KML
// writer. Whatever the bytes:
// - the repaired text is valid UTF-8 of characters XML 1.0 allows, and
//   repairing it again changes nothing;
// - a text that already is such UTF-8 passes unchanged;
// - the text of a description (kmlHtmlText) holds no markup character
//   except "&" starting one of its five entities, and a name's holds no
//   angle bracket;
// - in the written document every element's content and attribute value is
//   well-formed XML text (no raw "<", every "&" an entity or character
//   reference, no "]]>" in content, no quote of the attribute's own), and an
//   XML parser reads back exactly the repaired texts.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "export/googleearth/kml_text.h"
#include "export/googleearth/kml_tree.h"

namespace {

using namespace corvanta;

[[noreturn]] void fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "%s:\n%.*s\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

// A character XML 1.0 allows (the production Char).
bool xmlCharacter(char32_t c) {
  return c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The characters of strict UTF-8 text (no overlong forms, no surrogates,
// nothing above U+10FFFF); false when the bytes are not such text or hold a
// character XML does not allow.
bool xmlUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t c = 0;
    if (lead < 0x80) {
      length = 1;
      c = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      c = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      c = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      c = lead & 0x07u;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3Fu);
    }
    if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF))) return false;
    if (!xmlCharacter(c)) return false;  // also refuses surrogates
    i += length;
  }
  return true;
}

// Whether `text` at `position` ("&...") is one of XML's five entities or a
// character reference to a character XML allows; its length then.
std::size_t referenceLength(std::string_view text, std::size_t position) {
  for (std::string_view entity : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
    if (text.substr(position, entity.size()) == entity) return entity.size();
  }
  if (text.substr(position, 2) != "&#") return 0;
  std::size_t i = position + 2;
  const bool hex = i < text.size() && text[i] == 'x';
  if (hex) ++i;
  std::uint32_t value = 0;
  std::size_t digits = 0;
  for (; i < text.size() && text[i] != ';'; ++i, ++digits) {
    const char c = text[i];
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return 0;
    }
    if (digits > 8) return 0;
    value = value * (hex ? 16u : 10u) + digit;
  }
  if (i >= text.size() || digits == 0 || !xmlCharacter(value)) return 0;
  return i + 1 - position;
}

// Escaped XML text as it stands between tags (`quote` 0) or inside an
// attribute value delimited by `quote`.
void checkEscapedText(std::string_view text, char quote, std::string_view document) {
  if (!xmlUtf8(text)) fail("written text is not UTF-8 of XML characters", document);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '<') fail("raw '<' in written text", document);
    if (quote != 0 && text[i] == quote) fail("raw quote in written attribute value", document);
    if (text[i] == '&' && referenceLength(text, i) == 0) fail("'&' that starts no reference in written text", document);
  }
  if (quote == 0 && text.find("]]>") != std::string_view::npos) fail("\"]]>\" in written content", document);
}

// The content of the first element `name` in `document`, between its tags;
// empty for an empty element.
std::string_view contentOf(std::string_view document, std::string_view name) {
  const std::string open = "<" + std::string(name) + ">";
  const std::size_t start = document.find(open);
  if (start == std::string_view::npos) {
    if (document.find("<" + std::string(name) + "/>") != std::string_view::npos) return {};
    fail("element missing from the document", document);
  }
  const std::size_t from = start + open.size();
  const std::size_t end = document.find("</" + std::string(name) + ">", from);
  if (end == std::string_view::npos) fail("element not closed", document);
  return document.substr(from, end - from);
}

// The value of attribute `name` of element `element`, with its quote.
std::string_view attributeOf(std::string_view document, std::string_view element, std::string_view name, char& quote) {
  const std::size_t start = document.find("<" + std::string(element) + " ");
  if (start == std::string_view::npos) fail("element with attribute missing", document);
  const std::string prefix = " " + std::string(name) + "=";
  const std::size_t at = document.find(prefix, start);
  if (at == std::string_view::npos || at + prefix.size() >= document.size()) fail("attribute missing", document);
  const std::size_t from = at + prefix.size() + 1;
  quote = document[from - 1];
  if (quote != '"' && quote != '\'') fail("attribute value not quoted", document);
  const std::size_t end = document.find(quote, from);
  if (end == std::string_view::npos) fail("attribute value not closed", document);
  return document.substr(from, end - from);
}

std::string textOf(xmlNodePtr node) {
  xmlChar* content = xmlNodeGetContent(node);
  std::string text = content != nullptr ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  return text;
}

xmlNodePtr childNamed(xmlNodePtr parent, std::string_view name) {
  for (xmlNodePtr child = parent->children; child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE && reinterpret_cast<const char*>(child->name) == name) return child;
  }
  return nullptr;
}

void checkRepair(std::string_view input) {
  const std::string safe = kmlSafeText(input);
  if (!xmlUtf8(safe)) fail("repaired text is not UTF-8 of XML characters", safe);
  if (kmlSafeText(safe) != safe) fail("repairing a repaired text changed it", safe);
  if (xmlUtf8(input) && safe != input) fail("a text that needed no repair was changed", input);

  const std::string html = kmlSafeText(kmlHtmlText(input));
  for (std::size_t i = 0; i < html.size(); ++i) {
    const char c = html[i];
    if (c == '<' || c == '>' || c == '"' || c == '\'') fail("markup character in a description's text", html);
    if (c == '&' && referenceLength(html, i) == 0) fail("'&' that starts no entity in a description's text", html);
  }
  const std::string name = kmlNameText(safe);
  if (name.find_first_of("<>") != std::string::npos) fail("angle bracket in a name", name);
  if (!xmlUtf8(name)) fail("name is not UTF-8 of XML characters", name);
}

void checkDocument(std::string_view input) {
  KmlTree tree;
  tree.addElement("kml");
  tree.stepIn();
  tree.addElement("Placemark");
  tree.addAttribute("id", input);
  tree.stepIn();
  tree.addElement("name", input);
  tree.addElement("description", kmlHtmlText(input));
  tree.addElement("Snippet", input);
  tree.stepOut();
  const std::string document = tree.finish();
  if (tree.failed()) fail("the KML writer failed", input);

  const std::string safe = kmlSafeText(input);
  const struct {
    const char* element;
    std::string expected;
  } texts[] = {{"name", kmlNameText(safe)}, {"description", kmlSafeText(kmlHtmlText(input))}, {"Snippet", safe}};
  for (const auto& text : texts) checkEscapedText(contentOf(document, text.element), 0, document);
  char quote = 0;
  checkEscapedText(attributeOf(document, "Placemark", "id", quote), quote, document);

  const xmlDocPtr parsed = xmlReadMemory(document.data(), static_cast<int>(document.size()), "kml_text_fuzz.kml",
                                         nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (parsed == nullptr) fail("the written document is not well-formed XML", document);
  const xmlNodePtr placemark = childNamed(xmlDocGetRootElement(parsed), "Placemark");
  if (placemark == nullptr) fail("Placemark missing after reading", document);
  for (const auto& text : texts) {
    const xmlNodePtr element = childNamed(placemark, text.element);
    if (element == nullptr) fail("element missing after reading", document);
    if (textOf(element) != text.expected) fail("an element's text read back differs from what was written", document);
  }
  xmlChar* id = xmlGetProp(placemark, reinterpret_cast<const xmlChar*>("id"));
  const std::string idText = id != nullptr ? reinterpret_cast<const char*>(id) : "";
  xmlFree(id);
  if (idText != safe) fail("the attribute read back differs from what was written", document);
  xmlFreeDoc(parsed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkRepair(input);
  checkDocument(input);
  return 0;
}
