#include "support/HostileReplies.h"

#include <algorithm>
#include <memory>

namespace ryxtest {

ScriptedReply headerFlood(const std::string& head, const std::string& line) {
  ScriptedReply reply;
  reply.raw = head;
  const std::string piece = [&line] {
    std::string lines;
    while (lines.size() < 64 * 1024) lines += line + "\r\n";
    return lines;
  }();
  reply.next = [piece](std::string& out) {
    out = piece;
    return true;
  };
  return reply;
}

ScriptedReply longBody(const std::string& head, const std::string& prefix, const std::string& filler,
                       std::uint64_t bodyBytes) {
  ScriptedReply reply;
  reply.raw = head + prefix;
  std::string piece;
  while (piece.size() < 256 * 1024) piece += filler;
  auto left = std::make_shared<std::uint64_t>(bodyBytes > prefix.size() ? bodyBytes - prefix.size() : 0);
  const bool endless = bodyBytes == 0;
  reply.next = [piece, left, endless](std::string& out) {
    if (endless) {
      out = piece;
      return true;
    }
    if (*left == 0) return false;
    const std::uint64_t size = std::min<std::uint64_t>(*left, piece.size());
    out.assign(piece, 0, static_cast<std::size_t>(size));
    *left -= size;
    return true;
  };
  return reply;
}

ScriptedReply drip(const std::string& start, int intervalMs, char byte) {
  ScriptedReply reply;
  reply.raw = start;
  reply.pieceDelayMs = intervalMs;
  reply.next = [byte](std::string& out) {
    out.assign(1, byte);
    return true;
  };
  return reply;
}

ScriptedReply cutAfter(const std::string& partial) {
  ScriptedReply reply;
  reply.raw = partial;
  reply.next = [](std::string&) { return false; };
  return reply;
}

ScriptedReply resetAfter(const std::string& partial) {
  ScriptedReply reply = cutAfter(partial);
  reply.resetAtEnd = true;
  return reply;
}

std::string answerHead(int status, const std::string& reason, const std::string& headers) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
  if (headers.find("Content-Type:") == std::string::npos) head += "Content-Type: text/xml; charset=utf-8\r\n";
  return head + headers + "\r\n";
}

}  // namespace ryxtest
