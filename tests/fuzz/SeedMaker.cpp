// Writes the seed corpora of both harnesses. The response reader's seeds are real answers
// of a running stand-in back office, recorded per connection while the clients run each
// query; the digest hook's seeds are challenges in the forms Digest proxies send, with a
// recorded answer of the back office as the answer to the repeat. Usage:
//   ryx-fuzz-seeds BACKOFFICE_URL CORPUS_DIR
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "FuzzTransport.h"
#include "ryx/ryx.h"
#include "stdsoap2.h"
#include "webservices/EntitlementOrderClient.h"
#include "webservices/ManageDeviceClient.h"

namespace {

namespace fs = std::filesystem;

// The answers of one query, one per connection, as the runtime received them.
struct Recorder {
  // The callbacks the proxy had before recording; recordOpen and recordReceive pass each call on
  // to them.
  SOAP_SOCKET (*open)(struct soap*, const char*, const char*, int) = nullptr;
  std::size_t (*receive)(struct soap*, char*, std::size_t) = nullptr;
  std::vector<std::string> answers;
};
Recorder recorder;

SOAP_SOCKET recordOpen(struct soap* soap, const char* endpoint, const char* host, int port) {
  // The entry is added before the connection is opened, so every receive finds its own answer at
  // the back of the list, and successive connections stay apart.
  recorder.answers.emplace_back();
  return recorder.open(soap, endpoint, host, port);
}

std::size_t recordReceive(struct soap* soap, char* buffer, std::size_t length) {
  const std::size_t received = recorder.receive(soap, buffer, length);
  recorder.answers.back().append(buffer, received);
  return received;
}

// Runs one query against the back office at url and returns the raw bytes of each connection. The
// configuration sets no proxy, so the recorded answers come from the back office itself.
template <class Client, class Proxy, class Query>
std::vector<std::string> record(const std::string& url, const char* path, const Query& query) {
  RYX::EnvironmentConfiguration c;
  c.backOfficeURL = url;
  c.timeout = 10;
  Proxy proxy;
  // The original callbacks must be saved before they are replaced, or recordOpen and recordReceive
  // would call themselves. The assignment also drops the answers of the previous query. All this
  // comes before the client is built, so that the client works on the recording callbacks.
  recorder = Recorder{proxy.fopen, proxy.frecv, {}};
  proxy.fopen = recordOpen;
  proxy.frecv = recordReceive;
  Client client(c, url + path, nullptr, &proxy);
  const std::size_t records = query(client);
  // A seed has to return records when it is replayed, so an empty result stops the whole run: main
  // catches the exception and returns 1.
  if (records == 0) throw std::runtime_error(std::string("no records from ") + path);
  return recorder.answers;
}

// The reverse of splitAnswers, as long as no answer contains the separator itself. The separator
// goes between answers only; one at the end would split into an extra empty answer.
std::string joined(const std::vector<std::string>& answers) {
  std::string text;
  for (std::size_t i = 0; i < answers.size(); ++i) text += (i ? ryxfuzz::AnswerSeparator : "") + answers[i];
  return text;
}

void write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  // Binary mode keeps the line ends and NUL bytes as they are. The temporary stream is flushed and
  // closed at the end of this statement.
  std::ofstream(file, std::ios::binary) << bytes;
  std::cout << file.string() << "\n";
}

// Built from a range and not from a C string, so a zero byte such as the receive seed in
// {q.options, 0} is kept.
std::string bytes(std::initializer_list<unsigned char> values) { return std::string(values.begin(), values.end()); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: ryx-fuzz-seeds BACKOFFICE_URL CORPUS_DIR\n";
    return 2;
  }
  const std::string url = argv[1];
  const fs::path corpus = argv[2];
  try {
    // Response reader: options byte (query, proxy, page size, identifiers), receive seed.
    struct Query {
      const char* name;
      unsigned char options;
    };
    std::string deviceAnswer;
    for (const Query& q : {Query{"entitlements-page-3", 0x08}, Query{"entitlements-page-8", 0x1c},
                           Query{"devices-activation-page-2", 0x05}, Query{"devices-device-page-8", 0x3d},
                           Query{"devices-both-page-1", 0x41}}) {
      // Decoded as the harness does it, so that the recorded pages fit the calls made at replay.
      // For 0x3d, bits 2-4 are 7 and give page size 8, and bits 5-6 are 1 and select the device
      // alone.
      const int32_t pageSize = 1 + ((q.options >> 2) & 0x07);
      std::vector<std::string> answers;
      if (q.options & 0x01) {
        const int identifiers = (q.options >> 5) & 0x03;
        answers = record<RYX::ManageDeviceClient, ManageDeviceServiceSoapBindingProxy>(
            url, "/backoffice/services/ManageDeviceService", [&](RYX::ManageDeviceClient& client) {
              return client
                  .queryDevices(identifiers == 1 ? "" : "ACT-1001-A", identifiers == 0 ? "" : "DEV-0003", pageSize)
                  .size();
            });
        // Each device query overwrites this, so the digest seeds below get the last connection's
        // answer from devices-both-page-1. They depend on this loop having run first.
        deviceAnswer = answers.back();
      } else {
        answers = record<RYX::EntitlementOrderClient, EntitlementOrderServiceSoapBindingProxy>(
            url, "/backoffice/services/EntitlementOrderService", [&](RYX::EntitlementOrderClient& client) {
              return client.queryEntitlementDetails("ENT-1001", pageSize).size();
            });
      }
      write(corpus / "response" / "seeds" / q.name, bytes({q.options, 0}) + joined(answers));
      // The same answers with receive seed 7, so the runtime gets them in pieces of 1 to 7 bytes.
      write(corpus / "response" / "seeds" / (std::string(q.name) + "-drip"), bytes({q.options, 7}) + joined(answers));
    }

    // Through a Digest proxy: every call is first turned away with 407 and a challenge.
    const std::string challenge407 =
        "HTTP/1.1 407 Proxy Authentication Required\r\n"
        "Proxy-Authenticate: Digest realm=\"ryx-proxy\", nonce=\"q9CHaGgAAAAF3cMAAAAAAA\", qop=\"auth\", "
        "stale=false\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    const std::vector<std::string> plain = record<RYX::ManageDeviceClient, ManageDeviceServiceSoapBindingProxy>(
        url, "/backoffice/services/ManageDeviceService",
        [](RYX::ManageDeviceClient& client) { return client.queryDevices("ACT-1001-A", "", 500).size(); });
    std::vector<std::string> viaProxy;
    // Every call takes two connections here, one for the challenge and one for the repeat, so each
    // recorded answer is preceded by a 407.
    for (const std::string& answer : plain) {
      viaProxy.push_back(challenge407);
      viaProxy.push_back(answer);
    }
    // The options byte is 0x1f: a device query through the proxy with page size 8, and identifiers
    // 0, the activation alone.
    write(corpus / "response" / "seeds" / "devices-digest-proxy", bytes({0x03 | (7 << 2), 0}) + joined(viaProxy));

    // Digest hook: options, challenge value, proxy user, proxy password, path, answers.
    struct Challenge {
      const char* name;
      const char* value;
      unsigned char method;  // bits 4-5 of the options byte
    };
    const std::string path = "/backoffice/services/ManageDeviceService";
    for (const Challenge& c :
         {Challenge{"squid", "Digest realm=\"ryx-proxy\", nonce=\"q9CHaGgAAAAF3cMAAAAAAA\", qop=\"auth\", stale=false", 0},
          Challenge{"apache", "Digest realm=\"ryx\", nonce=\"5f8Lr3UwBQA=d3e6ab0c\", algorithm=MD5, qop=\"auth\"", 0},
          Challenge{"rfc2617", "Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
                               "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"", 0},
          Challenge{"md5-sess-connect", "Digest realm=\"r\", nonce=\"n\", algorithm=md5-sess, qop=\"auth-int\"", 2 << 4},
          Challenge{"no-qop-get", "Digest realm=\"r\", nonce=\"abc\", opaque=\"o\"", 1 << 4}}) {
      const std::string head = std::string("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: ") +
                               c.value + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      // Bit 7 keeps the three option bytes from being NUL, which would end the field early. 0x81
      // also sets the back-office credentials, and 0x80 leaves a receive seed of 0. Each
      // terminator is added as a char, since a "\0" literal would append nothing. The first
      // connection gets the challenge, the second the device answer.
      const std::string input = bytes({static_cast<unsigned char>(0x80 | c.method), 0x81, 0x80}) + '\0' + c.value + '\0' + "proxy-user" + '\0' +
                                "proxy-password" + '\0' + path + '\0' + head + ryxfuzz::AnswerSeparator + deviceAnswer;
      write(corpus / "digest" / "seeds" / c.name, input);
    }
  } catch (const std::exception& e) {
    std::cerr << "ryx-fuzz-seeds: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
