// The digest hook under fuzzing: a challenge value handed to the hook, the header lines of
// a request written through it, and whole exchanges whose answer heads go through the
// runtime's parser, with the save and release around a repeat after 407, as a client does.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzTransport.h"
#include "Harnesses.h"
#include "stdsoap2.h"
#include "webservices/ConnectAuthorizationFilter.h"
#include "webservices/DigestAuth.h"
#include "webservices/RuntimeAdjustments.h"

namespace ryxfuzz {

namespace {

constexpr int MaxExchanges = 4;

// The fields of an input: five NUL-terminated ones, then the rest.
std::vector<std::string> fields(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> result;
  const char* text = reinterpret_cast<const char*>(data);
  std::size_t start = 0;
  while (result.size() < 5) {
    const void* end = start < size ? std::memchr(text + start, '\0', size - start) : nullptr;
    if (end == nullptr) break;
    const std::size_t at = static_cast<const char*>(end) - text;
    result.emplace_back(text + start, at - start);
    start = at + 1;
  }
  result.resize(5);
  result.emplace_back(start < size ? std::string(text + start, size - start) : std::string());
  return result;
}

std::vector<std::string>& writtenLines() {
  static std::vector<std::string> lines;
  return lines;
}

// Stands for the runtime's header writer while the hook is called directly.
int keepLine(struct soap*, const char* key, const char* value) {
  writtenLines().push_back(std::string(key ? key : "") + ": " + (value ? value : ""));
  return SOAP_OK;
}

bool holdsDigestAnswer(const std::string& text) {
  return text.find("Proxy-Authorization: Digest ") != std::string::npos;
}

// One SOAP-style exchange with the runtime's own steps: counting pass, connect, body, answer.
int exchange(struct soap* soap, const std::string& url, int command) {
  static const char body[] = "<Envelope><Body><ping/></Body></Envelope>";
  soap_begin(soap);
  if (soap_begin_count(soap) || ((soap->mode & SOAP_IO_LENGTH) && soap_send(soap, body)) ||
      soap_end_count(soap) || soap_connect_command(soap, command, url.c_str(), "") ||
      soap_send(soap, body) || soap_end_send(soap) || soap_begin_recv(soap))
    return soap_closesock(soap);
  soap_end_recv(soap);
  return soap_closesock(soap);
}

}  // namespace

Outcome runDigestHook(const std::uint8_t* data, std::size_t size) {
  Outcome outcome;
  const std::vector<std::string> field = fields(data, size);
  // Bit 7 of each options byte is ignored, so options need no NUL byte.
  auto option = [&](std::size_t i) {
    return i < field[0].size() ? static_cast<unsigned char>(field[0][i] & 0x7f) : 0;
  };
  const unsigned char options = option(0);
  const bool backOfficeCredentials = (option(1) & 0x01) != 0;
  const std::string& challenge = field[1];
  const std::string& user = field[2];
  const std::string& password = field[3];
  const std::string path = field[4].empty() || field[4][0] != '/' ? "/" + field[4] : field[4];

  FuzzTransport transport(splitAnswers(field[5]), option(2));
  struct soap* soap = soap_new();
  transport.install(soap);
  RYX::registerRuntimeAdjustments(soap);
  RYX::registerConnectAuthorizationFilter(soap);
  soap_register_plugin_arg(soap, RYX::digest_auth_plugin, nullptr);
  auto* hook = static_cast<RYX::DigestAuthData*>(soap_lookup_plugin(soap, RYX::digest_auth_id));
  soap->proxy_host = "127.0.0.1";
  soap->proxy_port = 3128;
  soap->proxy_userid = (options & 0x01) ? nullptr : user.c_str();
  soap->proxy_passwd = (options & 0x02) ? nullptr : password.c_str();

  // A challenge value under one of the headers the hook looks at.
  static const char* const keys[] = {"Proxy-Authenticate", "WWW-Authenticate", "Authorization", "X-Other"};
  RYX::digest_auth_parse_header(soap, keys[(options >> 2) & 0x03], challenge.c_str());

  // The header lines of one request, written straight through the hook.
  static const int commands[] = {SOAP_POST, SOAP_GET, SOAP_CONNECT, SOAP_PUT};
  soap->status = commands[(options >> 4) & 0x03];
  const std::size_t pathLength = std::min(path.size(), sizeof(soap->path) - 1);
  std::memcpy(soap->path, path.data(), pathLength);
  soap->path[pathLength] = '\0';
  const std::string requestLine =
      (soap->status == SOAP_CONNECT ? "CONNECT " + field[4] : "POST http://127.0.0.1:8080" + path) + " HTTP/1.1";
  if (hook != nullptr) {
    writtenLines().clear();
    const auto previous = hook->fposthdr;
    hook->fposthdr = keepLine;
    RYX::digest_auth_prepare_init_send(soap);
    if (soap->fpreparesend) soap->fpreparesend(soap, field[5].data(), field[5].size());
    RYX::digest_auth_post_header(soap, requestLine.c_str(), nullptr);
    RYX::digest_auth_post_header(soap, "Host", "127.0.0.1:8080");
    RYX::digest_auth_post_header(soap, "Proxy-Authorization", "Basic cHJveHk6cHJveHk=");
    RYX::digest_auth_post_header(soap, nullptr, nullptr);
    hook->fposthdr = previous;
    for (const std::string& line : writtenLines()) outcome.reached = outcome.reached || holdsDigestAnswer(line);
  }

  // Whole exchanges: the answers' heads go through the runtime's parser and the hook;
  // a 407 is answered by a repeat with the saved proxy credentials, as the client does.
  // The endpoint is the host's configuration, not the peer's: it stays fixed.
  const std::string url = "http://127.0.0.1:8080/backoffice/services/ManageDeviceService";
  RYX::DigestAuthInfo info{};
  for (int i = 0; i < MaxExchanges; ++i) {
    soap->userid = backOfficeCredentials ? "reader" : nullptr;
    soap->passwd = backOfficeCredentials ? "reader-password" : nullptr;
    const int result = exchange(soap, url, (options & 0x40) ? SOAP_GET : SOAP_POST);
    if (result == 407) {
      RYX::digest_auth_proxy_save(soap, &info, soap->authrealm, user.c_str(), password.c_str());
    } else if (result == SOAP_TCP_ERROR) {
      break;
    }
  }
  RYX::digest_auth_proxy_release(soap, &info);
  for (const std::string& request : transport.requests())
    outcome.reached = outcome.reached || holdsDigestAnswer(request);

  soap_destroy(soap);
  soap_end(soap);
  soap_free(soap);
  return outcome;
}

}  // namespace ryxfuzz
