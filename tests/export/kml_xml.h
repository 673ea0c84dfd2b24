#pragma once

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <string>
#include <vector>

namespace corvanta::testing {

// A KML text parsed by libxml2, for XPath questions in tests. The KML
// namespace is bound to the prefix "k" ("/k:kml/k:Document/k:name").
// Parsing is strict: any error or warning (a byte that is not UTF-8, a
// forbidden character, an unclosed element) leaves the document unparsed.
class KmlXml {
 public:
  explicit KmlXml(const std::string& text) {
    xmlResetLastError();
    document_ = xmlReadMemory(text.data(), static_cast<int>(text.size()), "test.kml", nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (document_ == nullptr) return;
    xmlErrorPtr error = xmlGetLastError();
    // Without recovery the parser returns no document for a fatal error; it
    // may still have reported a lesser one, which the tests do not accept.
    wellFormed_ = error == nullptr || error->code == XML_ERR_OK;
    context_ = xmlXPathNewContext(document_);
    xmlXPathRegisterNs(context_, reinterpret_cast<const xmlChar*>("k"),
                       reinterpret_cast<const xmlChar*>("http://earth.google.com/kml/2.1"));
  }
  KmlXml(const KmlXml&) = delete;
  KmlXml& operator=(const KmlXml&) = delete;
  ~KmlXml() {
    if (context_ != nullptr) xmlXPathFreeContext(context_);
    if (document_ != nullptr) xmlFreeDoc(document_);
  }

  bool parsed() const { return document_ != nullptr && wellFormed_; }

  // The number of nodes the path selects (0 for an unparsed document).
  int count(const std::string& path) const {
    int n = 0;
    evaluate(path, [&](xmlNodePtr) { ++n; });
    return n;
  }

  // The text of every node the path selects, in document order.
  std::vector<std::string> texts(const std::string& path) const {
    std::vector<std::string> result;
    evaluate(path, [&](xmlNodePtr node) {
      xmlChar* content = xmlNodeGetContent(node);
      result.emplace_back(content == nullptr ? "" : reinterpret_cast<const char*>(content));
      xmlFree(content);
    });
    return result;
  }

  // The text of the first node the path selects; "<none>" when it selects
  // nothing.
  std::string text(const std::string& path) const {
    const std::vector<std::string> all = texts(path);
    return all.empty() ? "<none>" : all.front();
  }

  // The value of an XPath expression that gives a number (count(...)).
  double number(const std::string& expression) const {
    if (context_ == nullptr) return -1.0;
    xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.c_str()), context_);
    if (result == nullptr) return -1.0;
    const double value = xmlXPathCastToNumber(result);
    xmlXPathFreeObject(result);
    return value;
  }

 private:
  template <typename Visit>
  void evaluate(const std::string& path, Visit&& visit) const {
    if (context_ == nullptr) return;
    xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(path.c_str()), context_);
    if (result == nullptr) return;
    if (result->nodesetval != nullptr) {
      for (int i = 0; i < result->nodesetval->nodeNr; ++i) visit(result->nodesetval->nodeTab[i]);
    }
    xmlXPathFreeObject(result);
  }

  xmlDocPtr document_ = nullptr;
  xmlXPathContextPtr context_ = nullptr;
  bool wellFormed_ = false;
};

}  // namespace corvanta::testing
