#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/byte_stream.h"
#include "common/library_version.h"

namespace corvanta {

// The XML writer of the KML document, a thin kit over libxml2's text writer
// with four operations: add an element with a text value, add an attribute
// to the element just added, step into the element just added (its further
// elements become its children), and step out of it.
//
// The document is written as it is built, in pieces, into a byte sink (the
// open entry of an archive, or a text in memory), so its current length is
// known at any time (the export's progress texts show it) and a large
// document is never held whole by the tree. It starts with the declaration
// <?xml version="1.0" encoding="UTF-8"?>.
//
// Every text and attribute value is first made safe with kmlSafeText() (any
// 8-bit survey text becomes valid UTF-8 without characters XML forbids),
// then escaped by libxml2 ("<", "&" and ">" in texts, also quotes and line
// breaks in attribute values), so no text can end an element early or break
// the document. The text of a `name` element also goes through kmlNameText(),
// since viewers show names in balloons as HTML. Element and attribute names are the writer's own constants.
class KmlTree {
 public:
  // A tree whose text is kept in memory and handed over by finish().
  KmlTree();
  // A tree that writes its text into `sink`, which must outlive it. A failure
  // of the sink marks the tree as failed; the writes after it are lost.
  explicit KmlTree(ByteSink& sink);
  ~KmlTree();
  KmlTree(const KmlTree&) = delete;
  KmlTree& operator=(const KmlTree&) = delete;

  // Adds `name` as the next child of the current element, with `text` as its
  // content (none when empty).
  void addElement(std::string_view name, std::string_view text = {});
  // Adds an attribute to the element just added. Ignored (and the tree marked
  // as failed) once that element has children or a later element was added.
  void addAttribute(std::string_view name, std::string_view value);
  // Makes the element just added the current element.
  void stepIn();
  // Makes the current element's parent current again. Stepping out of the
  // top is ignored (and marks the tree as failed).
  void stepOut();

  // How deep the current element lies: 0 at the top of the document.
  int depth() const { return depth_; }

  // The length in bytes of the text written so far (handed to the sink).
  std::size_t textLength();

  // Closes every open element and writes the rest of the text; the tree
  // takes no more elements afterwards. A tree kept in memory hands over the
  // whole text; one writing into a sink, and a second call, return an empty
  // text.
  std::string finish();

  // Whether libxml2 reported an error (out of memory), the sink failed, or
  // an operation was used out of order; the text is then not to be trusted.
  bool failed() const { return failed_; }

 private:
  struct Writer;
  void closePendingElement();

  // The writer flushes into the sink when it goes away, so the sink must
  // outlive it (members are destroyed in reverse order).
  StringByteSink text_;   // the sink of a tree kept in memory
  ByteSink& sink_;
  std::size_t written_ = 0;   // bytes handed to the sink
  std::unique_ptr<Writer> writer_;
  std::string pendingText_;
  bool pending_ = false;   // the element just added is still open for attributes
  bool finished_ = false;
  bool failed_ = false;
  int depth_ = 0;
};

// The version of libxml2, which writes the KML documents.
LibraryVersion libxml2Version();

}  // namespace corvanta
