#include "webservices/AnswerScanner.h"

#include <algorithm>
#include <cctype>

namespace RYX {
namespace {

constexpr char kDoctype[] = "<!DOCTYPE";
constexpr std::size_t kDoctypeLength = sizeof kDoctype - 1;
// Enough of a line to tell "HTTP/1.1 100 ..." and "Transfer-Encoding: chunked".
constexpr std::size_t kLineStartKept = 64;

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string trimmed(const std::string& text) {
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// The status of a status line as the runtime reads it: the number after the first blank,
// 0 when it is not followed by a blank or the end of the line.
int statusOf(const std::string& line) {
  const std::size_t space = line.find(' ');
  if (space == std::string::npos) return 0;
  std::size_t i = space + 1;
  int status = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9' && status < 1000) status = status * 10 + (line[i++] - '0');
  return i == line.size() || line[i] == ' ' || line[i] == '\t' ? status : 0;
}

// The statuses whose answers the runtime reads as a SOAP message; 0 stands for none.
bool readAsMessage(int status) {
  return status == 0 || (status >= 200 && status <= 299) || status == 400 || status == 500;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void AnswerScanner::reset() { *this = AnswerScanner(); }

void AnswerScanner::stop(Finding finding) {
  stopped_ = true;
  if (finding_ == Finding::None) finding_ = finding;
}

void AnswerScanner::limitBody(std::size_t bytes) {
  bodyLimit_ = bytes;
  bodyLimitIsMessageBound_ = false;
  if (bodyBytes_ >= bodyLimit_ && inBody_) stopped_ = true;
}

std::size_t AnswerScanner::accept(const char* bytes, std::size_t length) {
  if (stopped_) return 0;
  std::size_t used = 0;
  if (!inBody_) used = acceptHead(bytes, length);
  if (inBody_ && !stopped_ && used < length) used += acceptBody(bytes + used, length - used);
  return used;
}

std::size_t AnswerScanner::acceptHead(const char* bytes, std::size_t length) {
  std::size_t i = 0;
  while (i < length && !inBody_) {
    if (headBytes_ >= MaxHeaderBlockBytes) {
      stop(Finding::HeaderBlockTooLarge);
      return i;
    }
    const char c = bytes[i++];
    ++headBytes_;
    if (!leadChecked_) {
      if (checkLead(c)) return i - 1;
      // The runtime skips blanks and control bytes before the status line.
      if (!leadChecked_ && !leadDash_) continue;
    }
    if (afterCarriageReturn_) {
      // The runtime takes the byte after a carriage return as the line's end when it is
      // a line feed and drops it otherwise.
      afterCarriageReturn_ = false;
      if (c == '\n') endHeaderLine();
    } else if (c == '\r') {
      afterCarriageReturn_ = true;
    } else if (c == '\n') {
      endHeaderLine();
    } else {
      ++lineStored_;
      if (lineStart_.size() < kLineStartKept) lineStart_ += c;
    }
    if (!inBody_ && headLines_ > MaxHeaderLines) {
      stop(Finding::HeaderBlockTooLarge);
      return i;
    }
  }
  return i;
}

// The runtime skips blanks and control bytes before an answer's status line, and reads
// an answer whose first bytes after them are "--" as a multipart message, before any
// header is parsed: such an answer is refused here. True when the answer stops at this
// byte.
bool AnswerScanner::checkLead(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  if (leadDash_) {
    leadChecked_ = true;
    if (c == '-') stop(Finding::Attachments);
    return stopped_;
  }
  if (byte <= ' ') return false;
  if (c == '-')
    leadDash_ = true;
  else
    leadChecked_ = true;
  return false;
}

void AnswerScanner::endHeaderLine() {
  ++headLines_;
  if (lineStored_ == 0) {
    // An empty line ends the block; after a "100 Continue" block another one follows.
    if (status_ == 100) {
      firstLineOfBlock_ = true;
    } else {
      inBody_ = true;
      // The body of an error status is read as text, not as XML.
      inPrologue_ = readAsMessage(status_);
    }
  } else if (firstLineOfBlock_) {
    firstLineOfBlock_ = false;
    status_ = statusOf(lineStart_);
  } else {
    const std::string line = lower(lineStart_);
    const std::string name = "transfer-encoding:";
    // Each such line decides anew, as the runtime's header parser does.
    if (line.compare(0, name.size(), name) == 0)
      chunked_ = trimmed(line.substr(name.size())) == "chunked";
  }
  lineStored_ = 0;
  lineStart_.clear();
}

std::size_t AnswerScanner::acceptBody(const char* bytes, std::size_t length) {
  std::size_t used = length;
  if (bodyBytes_ + length > bodyLimit_) {
    used = static_cast<std::size_t>(bodyLimit_ - std::min<std::uint64_t>(bodyBytes_, bodyLimit_));
    if (bodyLimitIsMessageBound_)
      stop(Finding::MessageTooLarge);
    else
      stopped_ = true;
  }
  bodyBytes_ += used;
  if (inPrologue_) scanBody(bytes, used);
  if (finding_ == Finding::Doctype) return 0;
  return used;
}

// Passes the body's content (without chunk framing) to the prologue scan.
void AnswerScanner::scanBody(const char* bytes, std::size_t length) {
  if (!chunked_) {
    for (std::size_t i = 0; i < length && inPrologue_; ++i) scanPrologue(bytes[i]);
    return;
  }
  for (std::size_t i = 0; i < length && inPrologue_; ++i) {
    const char c = bytes[i];
    switch (chunk_) {
      case Chunk::Size:
        if (c == '\n') {
          chunk_ = chunkSize_ == 0 ? Chunk::Done : Chunk::Data;
          chunkSizeEnded_ = false;
        } else if (!chunkSizeEnded_ && hexValue(c) >= 0) {
          // A size beyond any message bound needs no exact value.
          chunkSize_ = std::min<std::uint64_t>(chunkSize_ * 16 + hexValue(c), UINT64_MAX / 32);
        } else {
          chunkSizeEnded_ = true;
        }
        break;
      case Chunk::Data:
        scanPrologue(c);
        if (--chunkSize_ == 0) chunk_ = Chunk::DataEnd;
        break;
      case Chunk::DataEnd:
        if (c == '\n') chunk_ = Chunk::Size;
        break;
      case Chunk::Done:
        inPrologue_ = false;
        break;
    }
  }
}

// SOAP forbids a document type declaration. The runtime skips one without reading it and
// turns the entities it would declare into a stand-in byte, so an answer that has one is
// refused here. The prologue ends with the first element's start tag.
void AnswerScanner::scanPrologue(char c) {
  if (afterLessThan_ && c != '!' && c != '?') {
    inPrologue_ = false;
    return;
  }
  afterLessThan_ = c == '<';
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // After a whole match (a NUL byte may follow it in the same receive) nothing is matched.
  if (doctypeMatched_ < kDoctypeLength && upper == kDoctype[doctypeMatched_]) {
    if (++doctypeMatched_ == kDoctypeLength) stop(Finding::Doctype);
  } else {
    doctypeMatched_ = c == '<' ? 1 : 0;
  }
}

}  // namespace RYX
