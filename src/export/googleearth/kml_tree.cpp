#include "export/googleearth/kml_tree.h"

#include <libxml/parser.h>
#include <libxml/xmlversion.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlwriter.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "export/googleearth/kml_text.h"

namespace corvanta {
namespace {

// Where libxml2's callback puts the bytes, and how many went there.
struct SinkTarget {
  ByteSink* sink;
  std::size_t* written;
};

// libxml2 hands the written bytes to this callback, which passes them on to
// the tree's sink; -1 tells libxml2 that they could not be written.
int writeToSink(void* context, const char* bytes, int length) {
  auto* target = static_cast<SinkTarget*>(context);
  if (length < 0 || target->sink->failed()) return -1;
  target->sink->write(std::string_view(bytes, static_cast<std::size_t>(length)));
  if (target->sink->failed()) return -1;
  *target->written += static_cast<std::size_t>(length);
  return length;
}

const xmlChar* xmlText(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }

// libxml2 sets up its process-wide tables on first use; done by two threads
// at once (two exports, an export and a window's preview) that would race.
// It is done once, before any tree is made, and never undone.
void initialiseLibxml() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

}  // namespace

struct KmlTree::Writer {
  SinkTarget target;
  xmlTextWriterPtr writer = nullptr;
  ~Writer() {
    if (writer != nullptr) xmlFreeTextWriter(writer);   // frees the output buffer too
  }
};

KmlTree::KmlTree() : KmlTree(text_) {}

KmlTree::KmlTree(ByteSink& sink) : sink_(sink), writer_(std::make_unique<Writer>()) {
  initialiseLibxml();
  writer_->target = SinkTarget{&sink_, &written_};
  xmlOutputBufferPtr output = xmlOutputBufferCreateIO(writeToSink, nullptr, &writer_->target, nullptr);
  if (output == nullptr) {
    failed_ = true;
    return;
  }
  writer_->writer = xmlNewTextWriter(output);
  if (writer_->writer == nullptr) {
    xmlOutputBufferClose(output);
    failed_ = true;
    return;
  }
  if (xmlTextWriterSetIndent(writer_->writer, 1) < 0 ||
      xmlTextWriterSetIndentString(writer_->writer, reinterpret_cast<const xmlChar*>("\t")) < 0 ||
      xmlTextWriterStartDocument(writer_->writer, "1.0", "UTF-8", nullptr) < 0) {
    failed_ = true;
  }
}

KmlTree::~KmlTree() { writer_.reset(); }

void KmlTree::closePendingElement() {
  if (!pending_) return;
  pending_ = false;
  if (!pendingText_.empty() && xmlTextWriterWriteString(writer_->writer, xmlText(pendingText_)) < 0) failed_ = true;
  if (xmlTextWriterEndElement(writer_->writer) < 0) failed_ = true;
  pendingText_.clear();
}

void KmlTree::addElement(std::string_view name, std::string_view text) {
  if (finished_ || writer_->writer == nullptr) {
    failed_ = true;
    return;
  }
  closePendingElement();
  if (xmlTextWriterStartElement(writer_->writer, xmlText(std::string(name))) < 0) {
    failed_ = true;
    return;
  }
  pending_ = true;
  pendingText_ = name == "name" ? kmlNameText(kmlSafeText(text)) : kmlSafeText(text);
}

void KmlTree::addAttribute(std::string_view name, std::string_view value) {
  if (!pending_ || finished_) {
    failed_ = true;
    return;
  }
  if (xmlTextWriterWriteAttribute(writer_->writer, xmlText(std::string(name)), xmlText(kmlSafeText(value))) < 0) {
    failed_ = true;
  }
}

void KmlTree::stepIn() {
  if (!pending_ || finished_) {
    failed_ = true;
    return;
  }
  pending_ = false;
  if (!pendingText_.empty() && xmlTextWriterWriteString(writer_->writer, xmlText(pendingText_)) < 0) failed_ = true;
  pendingText_.clear();
  ++depth_;
}

void KmlTree::stepOut() {
  if (depth_ == 0 || finished_) {
    failed_ = true;
    return;
  }
  closePendingElement();
  if (xmlTextWriterEndElement(writer_->writer) < 0) failed_ = true;
  --depth_;
}

std::size_t KmlTree::textLength() {
  if (!finished_ && writer_->writer != nullptr && xmlTextWriterFlush(writer_->writer) < 0) failed_ = true;
  if (sink_.failed()) failed_ = true;
  return written_;
}

std::string KmlTree::finish() {
  if (!finished_ && writer_->writer != nullptr) {
    closePendingElement();
    if (xmlTextWriterEndDocument(writer_->writer) < 0) failed_ = true;   // closes every open element
    if (xmlTextWriterFlush(writer_->writer) < 0) failed_ = true;
    xmlFreeTextWriter(writer_->writer);                                  // flushes the rest
    writer_->writer = nullptr;
    depth_ = 0;
  }
  finished_ = true;
  if (sink_.failed()) failed_ = true;
  return &sink_ == &text_ ? text_.take() : std::string();
}

LibraryVersion libxml2Version() {
  // The running library gives its version as a number: 20914 is 2.9.14.
  const int number = std::atoi(xmlParserVersion);
  const std::string running = std::to_string(number / 10000) + "." + std::to_string(number / 100 % 100) + "." +
                              std::to_string(number % 100);
  return {"libxml2", LIBXML_DOTTED_VERSION, running};
}

}  // namespace corvanta
