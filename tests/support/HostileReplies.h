// Answers of hostile or broken peers for the scripted server: endless header lines, bodies
// far beyond their bounds, answers dripped byte by byte, connections cut or reset.
#pragma once

#include <cstdint>
#include <string>

#include "support/ScriptedServer.h"

namespace ryxtest {

// `head` (a status line and headers, without the empty line that would end them), then
// `line` + "\r\n" again and again, for as long as the client reads.
ScriptedReply headerFlood(const std::string& head, const std::string& line);

// `head` (everything up to and including the empty line after the headers), then a body
// made of `prefix` followed by `filler` repeated until `bodyBytes` bytes in all (endless
// when bodyBytes is 0).
ScriptedReply longBody(const std::string& head, const std::string& prefix, const std::string& filler,
                       std::uint64_t bodyBytes = 0);

// `start` at once, then one `byte` every `intervalMs`, for as long as the client reads.
ScriptedReply drip(const std::string& start, int intervalMs, char byte = ' ');

// `partial` and then the end of the stream: an orderly close, or a reset.
ScriptedReply cutAfter(const std::string& partial);
ScriptedReply resetAfter(const std::string& partial);

// A status line and headers ending with the empty line; Content-Type text/xml unless the
// headers name one.
std::string answerHead(int status, const std::string& reason, const std::string& headers = "");

}  // namespace ryxtest
