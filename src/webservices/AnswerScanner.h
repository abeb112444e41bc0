// Watches the raw bytes of one HTTP answer as they are received, before the SOAP runtime
// parses them, and tells how many of them the answer may use: its header block, its body
// and the XML prologue before the first element are held to fixed bounds.
#ifndef RYX_WEBSERVICES_ANSWERSCANNER_H_
#define RYX_WEBSERVICES_ANSWERSCANNER_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace RYX {

// Bounds of one answer; the README's "Bounds" section states them for host developers.
//
// Header block: 64 KiB and 100 lines (the empty line that ends it aside), counted over
// every header line, the status line and any "100 Continue" block included. That is what squid (reply_header_max_size) and apache
// (LimitRequestFields) allow by default; the back office's answers carry about ten lines,
// a proxy's a few more.
constexpr std::size_t MaxHeaderBlockBytes = 64 * 1024;
constexpr std::size_t MaxHeaderLines = 100;

// Message body: a page holds at most 100,000 records, since the runtime refuses more
// than 100,000 occurrences of a repeated element (so a page size above that cannot be
// read whatever the bound). The stand-in back office writes a device with two dictionary
// entries in about 240 bytes of XML (each further entry about 90) and an entitlement line
// item with its products and attributes in about 800; a budget of 1 KiB per record keeps
// the largest page that can be read, envelope included, within 102,400,000 bytes. The
// default pages (2000 entitlements, 500 devices) take a few megabytes.
constexpr std::size_t MaxRecordsPerPage = 100000;
constexpr std::size_t RecordBudgetBytes = 1024;
constexpr std::size_t MaxMessageBytes = MaxRecordsPerPage * RecordBudgetBytes;

// Body of an answer with an error status: only its start becomes the fault text, which
// holds at most 199 characters. A chunked or unframed body is cut after this many raw
// bytes (chunk framing included).
constexpr std::size_t MaxErrorBodyBytes = 4096;

class AnswerScanner {
 public:
  enum class Finding {
    None,
    HeaderBlockTooLarge,  // the header block passed MaxHeaderBlockBytes or MaxHeaderLines
    MessageTooLarge,      // the body passed MaxMessageBytes
    Doctype,              // a "<!DOCTYPE" stands before the first element of a message
    Attachments,          // the answer begins as a multipart message, without a header
  };

  // Starts a new answer.
  void reset();

  // Takes the next `length` received bytes and returns how many of them the answer may
  // use, `length` unless a bound is reached; after that, stopped() is true and every
  // later call returns 0.
  std::size_t accept(const char* bytes, std::size_t length);

  // Cuts the body after `bytes` raw body bytes (counted from its first byte), without a
  // finding; for the body of an error status.
  void limitBody(std::size_t bytes);

  bool stopped() const { return stopped_; }
  Finding finding() const { return finding_; }
  // True once the header block has ended (the body's first byte may follow).
  bool inBody() const { return inBody_; }

 private:
  std::size_t acceptHead(const char* bytes, std::size_t length);
  std::size_t acceptBody(const char* bytes, std::size_t length);
  bool checkLead(char byte);
  void endHeaderLine();
  void scanBody(const char* bytes, std::size_t length);
  void scanPrologue(char byte);
  void stop(Finding finding);

  bool stopped_ = false;
  Finding finding_ = Finding::None;

  // Header block. Lines end as the runtime reads them: at a line feed, or at a carriage
  // return together with the byte after it, whatever that byte is.
  bool inBody_ = false;
  bool leadChecked_ = false;  // the answer's first bytes after blanks are not "--"
  bool leadDash_ = false;     // its first such byte is "-"
  std::size_t headBytes_ = 0;
  std::size_t headLines_ = 0;
  bool afterCarriageReturn_ = false;
  std::size_t lineStored_ = 0;  // bytes of the current line the runtime keeps
  bool firstLineOfBlock_ = true;
  std::string lineStart_;  // the current line's first bytes, enough to classify it
  int status_ = 0;  // of the block's status line; after 100 another block follows
  bool chunked_ = false;

  // Body.
  std::uint64_t bodyBytes_ = 0;
  std::uint64_t bodyLimit_ = MaxMessageBytes;
  bool bodyLimitIsMessageBound_ = true;

  // Chunk framing, undone for the prologue scan.
  enum class Chunk { Size, Data, DataEnd, Done };
  Chunk chunk_ = Chunk::Size;
  std::uint64_t chunkSize_ = 0;
  bool chunkSizeEnded_ = false;  // an extension follows the size digits

  // The prologue: everything before the first element.
  bool inPrologue_ = true;
  bool afterLessThan_ = false;
  std::size_t doctypeMatched_ = 0;
};

}  // namespace RYX

#endif  // RYX_WEBSERVICES_ANSWERSCANNER_H_
