#pragma once

#include <string>

namespace ryxtest {

// Returns the MD5 of text as 32 lowercase hex digits (HTTP Digest's H()).
std::string md5Hex(const std::string& text);

}  // namespace ryxtest
