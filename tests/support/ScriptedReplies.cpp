/*
 * Assembles the bytes of scripted HTTP answers, plain or compressed, as values that can be queued
 * on a server or inspected directly. The SOAP helpers are layers over one builder: soapReply wraps
 * its XML and calls soapEnvelopeReply, which calls httpReply. The functions keep no state between
 * calls, and a zlib failure surfaces as std::runtime_error.
 */
#include <zlib.h>

#include <stdexcept>

#include "support/ScriptedServer.h"

namespace ryxtest {
namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

// windowBits 31 writes a gzip stream, 15 a zlib stream.
std::string compress(const std::string& data, int windowBits) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // deflateBound gives an upper limit for the compressed size, so one deflate call with Z_FINISH
  // can take the whole input without a loop.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  // Thrown only after deflateEnd, so zlib's memory is released on failure too.
  if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

const char* const kEnvelopeOpen =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><SOAP-ENV:Body>";
const char* const kEnvelopeClose = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

}  // namespace

std::string gzipCompress(const std::string& data) { return compress(data, 31); }

std::string deflateCompress(const std::string& data) { return compress(data, 15); }

ScriptedReply httpReply(int status, const std::string& reason,
                        const std::vector<std::pair<std::string, std::string>>& headers,
                        const std::string& body, BodyEncoding encoding) {
  std::string payload = body;
  std::string raw = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
  bool hasLength = false, hasConnection = false;
  for (const auto& h : headers) {
    raw += h.first + ": " + h.second + "\r\n";
    // A header given by the caller wins, whatever its case, so a length that disagrees with the
    // body goes out as given.
    hasLength = hasLength || lower(h.first) == "content-length";
    hasConnection = hasConnection || lower(h.first) == "connection";
  }
  if (encoding == BodyEncoding::Gzip) {
    payload = gzipCompress(body);
    raw += "Content-Encoding: gzip\r\n";
  } else if (encoding == BodyEncoding::Deflate) {
    payload = deflateCompress(body);
    raw += "Content-Encoding: deflate\r\n";
  }
  // Counts the payload after compression, not the body passed in, so this has to follow the
  // encoding branches.
  if (!hasLength) raw += "Content-Length: " + std::to_string(payload.size()) + "\r\n";
  if (!hasConnection) raw += "Connection: close\r\n";
  ScriptedReply reply;
  reply.raw = raw + "\r\n" + payload;
  return reply;
}

ScriptedReply soapReply(const std::string& bodyXml) {
  return soapEnvelopeReply(kEnvelopeOpen + bodyXml + kEnvelopeClose);
}

ScriptedReply soapEnvelopeReply(const std::string& envelopeXml) {
  return httpReply(200, "OK", {{"Content-Type", "text/xml; charset=utf-8"}}, envelopeXml);
}

}  // namespace ryxtest
