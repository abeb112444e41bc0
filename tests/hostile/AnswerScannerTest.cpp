// The scanner's verdict on an answer does not depend on how the bytes arrive: whole, in
// pieces of seven bytes, or one by one.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "webservices/AnswerScanner.h"

namespace ryxtest {
namespace {

using RYX::AnswerScanner;
using Finding = RYX::AnswerScanner::Finding;

struct Verdict {
  Finding finding;
  std::size_t used;  // bytes the answer may use
};

// Feeds the answer in pieces and adds up what accept lets through. Pieces are still offered after
// the scanner has stopped; they add 0. The last piece is cut to the bytes that are left.
Verdict scan(const std::string& answer, std::size_t piece) {
  AnswerScanner scanner;
  scanner.reset();
  std::size_t used = 0;
  for (std::size_t at = 0; at < answer.size(); at += piece)
    used += scanner.accept(answer.data() + at, std::min(piece, answer.size() - at));
  return {scanner.finding(), used};
}

struct ScanCase {
  const char* name;
  std::string answer;
  Finding finding;
  std::size_t used;  // npos: all of it
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ScanCase. Failures then show the name and not the raw answer.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

// Each line grows by two bytes for its line end, so lines(100, "X: y") is 100 * 6 = 600 bytes.
std::string lines(std::size_t count, const std::string& line) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += line + "\r\n";
  return text;
}

const std::string kHead = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n";
// The extra blanks and the capital letter are deliberate: the header must still be recognised as
// chunked.
const std::string kChunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding:  Chunked \r\n\r\n";
const std::string kEnvelope = "<?xml version=\"1.0\"?><!-- note --><e:Envelope><e:Body/></e:Envelope>";
const std::size_t kAll = std::string::npos;

class AnswerScannerSplits : public ::testing::TestWithParam<ScanCase> {};

TEST_P(AnswerScannerSplits, GiveOneVerdictHoweverTheBytesArrive) {
  const ScanCase& c = GetParam();
  const std::size_t used = c.used == kAll ? c.answer.size() : c.used;
  // The first size hands over the whole answer in one call; at size 1 every token and line end is
  // split between calls.
  for (std::size_t piece : {c.answer.size(), std::size_t{7}, std::size_t{1}}) {
    const Verdict verdict = scan(c.answer, piece);
    EXPECT_EQ(verdict.finding, c.finding) << "pieces of " << piece;
    // The cases with a Doctype finding give 0 for used, but that number is never compared; only
    // the finding counts.
    if (c.finding != Finding::Doctype) {
      EXPECT_EQ(verdict.used, used) << "pieces of " << piece;
    }
  }
}

// The numbers follow from the lines. The status line has 17 bytes and "X: y" has 6, so the 101st
// line ends at 17 + 600 = 617. With a Continue block it is 23 + 360 + 2 + 17 + 38 * 6 = 630, where
// the blank line between the blocks counts as a line. Blank lines before the status line add bytes
// but no lines: 4 + 617. The multipart case stops at 3, two blank bytes and the first dash, since
// only the second dash decides it.
INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerScannerSplits,
    ::testing::Values(
        ScanCase{"Plain", kHead + kEnvelope, Finding::None, kAll},
        ScanCase{"HundredLines", "HTTP/1.1 200 OK\r\n" + lines(99, "X: y") + "\r\n" + kEnvelope, Finding::None, kAll},
        ScanCase{"HundredAndOneLines", "HTTP/1.1 200 OK\r\n" + lines(100, "X: y") + "\r\n" + kEnvelope,
                 Finding::HeaderBlockTooLarge, 17 + 100 * 6},
        ScanCase{"BlockOfSixtyFourKiB", "HTTP/1.1 200 OK\r\n" + lines(90, "X: " + std::string(800, 'v')),
                 Finding::HeaderBlockTooLarge, RYX::MaxHeaderBlockBytes},
        ScanCase{"ContinueBlocksCountToo",
                 "HTTP/1.1 100 Continue\r\n" + lines(60, "X: y") + "\r\nHTTP/1.1 200 OK\r\n" + lines(60, "X: y") + "\r\n",
                 Finding::HeaderBlockTooLarge, 630},
        // The runtime drops the byte after a carriage return: "\rX\n" is an empty line to it.
        ScanCase{"LoneCarriageReturnEndsTheBlockAsForTheRuntime",
                 "HTTP/1.1 200 OK\r\n\rX\n<!DOCTYPE x>" + kEnvelope, Finding::Doctype, 0},
        ScanCase{"Doctype", kHead + "<?xml version=\"1.0\"?>\n<!DOCTYPE x [<!ENTITY a \"b\">]>" + kEnvelope,
                 Finding::Doctype, 0},
        ScanCase{"DoctypeInChunks",
                 kChunkedHead + "5;ext=1\r\n<?xml\r\n1\r\n<\r\n3\r\n!Do\r\n20\r\nctype x><e:Envelope></e:Envelope>   \r\n0\r\n\r\n",
                 Finding::Doctype, 0},
        ScanCase{"DoctypeAfterTheFirstElementIsContent", kHead + "<e:Envelope><!DOCTYPE x></e:Envelope>",
                 Finding::None, kAll},
        ScanCase{"DoctypeFollowedByANulByte", kHead + "<!DOCTYPE" + std::string(1, '\0') + "x>" + kEnvelope,
                 Finding::Doctype, 0},
        // The runtime skips blanks before the status line and reads an answer that then
        // begins with "--" as multipart, without any header.
        ScanCase{"MultipartWithoutHeader", "\r\n--b\r\nContent-Type: text/xml\r\n\r\n" + kEnvelope,
                 Finding::Attachments, 3},
        ScanCase{"LeadingBlankLinesAreNoHeaderBlock",
                 "\r\n\r\nHTTP/1.1 200 OK\r\n" + lines(100, "X: y") + "\r\n" + kEnvelope,
                 Finding::HeaderBlockTooLarge, 4 + 17 + 100 * 6},
        ScanCase{"OneLeadingDashIsNoMultipart", "-HTTP/1.1 200 OK\r\n\r\n" + kEnvelope, Finding::None, kAll},
        ScanCase{"DoctypeInAnErrorPageIsText",
                 "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n<!DOCTYPE html><html/>", Finding::None, kAll}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return info.param.name; });

TEST(AnswerScanner, CutsTheMessageAtItsBoundAndAnErrorBodyAtItsLimit) {
  AnswerScanner scanner;
  scanner.reset();
  ASSERT_EQ(scanner.accept(kHead.data(), kHead.size()), kHead.size());
  const std::string megabyte(1024 * 1024, ' ');
  std::size_t used = 0;
  while (!scanner.stopped()) used += scanner.accept(megabyte.data(), megabyte.size());
  // The header was accepted before counting began, so the bound covers the body alone. The last
  // accept takes only the part that still fits, which stops the scanner and ends the loop.
  EXPECT_EQ(used, RYX::MaxMessageBytes);
  EXPECT_EQ(scanner.finding(), Finding::MessageTooLarge);
  EXPECT_EQ(scanner.accept(megabyte.data(), 1), 0u);

  // One scanner serves several answers: reset clears the stop and the finding, or the next accept
  // would return 0.
  scanner.reset();
  const std::string head = "HTTP/1.1 404 Not Found\r\n\r\n";
  EXPECT_EQ(scanner.accept(head.data(), head.size()), head.size());
  // Set after the header has been accepted and before any of the body. The single call below
  // offers one megabyte, so the limit must be smaller than that for the scanner to stop.
  scanner.limitBody(RYX::MaxErrorBodyBytes);
  EXPECT_EQ(scanner.accept(megabyte.data(), megabyte.size()), RYX::MaxErrorBodyBytes);
  EXPECT_TRUE(scanner.stopped());
  // Reaching the limit of an error body only ends the reading; it is not a finding, unlike the
  // message bound above.
  EXPECT_EQ(scanner.finding(), Finding::None);
}

}  // namespace
}  // namespace ryxtest
