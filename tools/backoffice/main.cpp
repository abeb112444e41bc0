// ryx-backoffice: a stand-in back office for RYX. Serves the entitlement-order and the
// device-management services on 127.0.0.1 from a data file, one request per connection,
// over HTTP or HTTPS, until SIGTERM or SIGINT.
//
//   ryx-backoffice --data FILE [--port N] [--cert FILE [--key FILE] [--ca FILE]] [--user NAME]
//   ryx-backoffice --help
//
// --port 0 (the default) takes a free port. Once listening it prints "listening on PORT"
// to stdout. --cert switches to HTTPS (--key defaults to the --cert file, which then holds
// both); --ca also requires a client certificate issued by that CA. --user requires HTTP
// Basic credentials, with the password taken from RYX_BACKOFFICE_PASSWORD.
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "BackOfficeData.h"
#include "BackOfficeServices.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) { stopRequested = 1; }

struct ServerOptions {
  std::string dataFile;
  int port = 0;
  std::string certificate;
  std::string key;
  std::string ca;
  std::optional<std::string> user;
  bool help = false;
};

constexpr char UsageText[] =
    "usage: ryx-backoffice --data FILE [--port N] [--cert FILE [--key FILE] [--ca FILE]] "
    "[--user NAME]\n";

constexpr char HelpText[] =
    "Serves the entitlement-order and device-management services on 127.0.0.1 from FILE.\n"
    "  --data FILE   the records to serve (format: tools/backoffice/BackOfficeData.h)\n"
    "  --port N      port to listen on; 0 (the default) takes a free one\n"
    "  --cert FILE   serve HTTPS with this certificate (PEM)\n"
    "  --key FILE    its private key (default: the --cert file)\n"
    "  --ca FILE     require a client certificate issued by this CA\n"
    "  --user NAME   require HTTP Basic credentials: NAME and the password in the\n"
    "                environment variable RYX_BACKOFFICE_PASSWORD\n"
    "Prints \"listening on PORT\" once listening; stops on SIGTERM or SIGINT.\n";

int usage(const char* problem) {
  std::fprintf(stderr, "ryx-backoffice: %s\n%s", problem, UsageText);
  return 2;
}

bool parseOptions(int argc, char** argv, ServerOptions& options, std::string& problem) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--help" || name == "-h") {
      options.help = true;
      return true;
    }
    if (i + 1 >= argc) {
      problem = "unknown option or missing value: " + name;
      return false;
    }
    const std::string value = argv[++i];
    if (name == "--data") {
      options.dataFile = value;
    } else if (name == "--port") {
      char* end = nullptr;
      const long port = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || port < 0 || port > 65535) {
        problem = "--port needs a number from 0 to 65535";
        return false;
      }
      options.port = static_cast<int>(port);
    } else if (name == "--cert") {
      options.certificate = value;
    } else if (name == "--key") {
      options.key = value;
    } else if (name == "--ca") {
      options.ca = value;
    } else if (name == "--user") {
      options.user = value;
    } else {
      problem = "unknown option: " + name;
      return false;
    }
  }
  if (options.dataFile.empty()) problem = "--data is required";
  else if (options.certificate.empty() && (!options.key.empty() || !options.ca.empty()))
    problem = "--key and --ca need --cert";
  return problem.empty();
}

// The certificate and the key may lie in separate files, which the runtime's own set-up
// does not offer: its context is made without them and they are added here.
bool setUpTls(struct soap* soap, const ServerOptions& options) {
  const unsigned short flags =
      options.ca.empty() ? SOAP_SSL_NO_AUTHENTICATION
                         : SOAP_SSL_REQUIRE_CLIENT_AUTHENTICATION | SOAP_SSL_NO_DEFAULT_CA_PATH;
  if (soap_ssl_server_context(soap, flags, nullptr, nullptr,
                              options.ca.empty() ? nullptr : options.ca.c_str(), nullptr,
                              nullptr, nullptr, nullptr)) {
    soap_print_fault(soap, stderr);
    return false;
  }
  const std::string& key = options.key.empty() ? options.certificate : options.key;
  if (SSL_CTX_use_certificate_chain_file(soap->ctx, options.certificate.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(soap->ctx, key.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(soap->ctx) != 1) {
    std::fprintf(stderr, "ryx-backoffice: cannot use certificate %s with key %s\n",
                 options.certificate.c_str(), key.c_str());
    return false;
  }
  return true;
}

bool credentialsMatch(const struct soap* soap, const ServerOptions& options,
                      const std::string& password) {
  if (!options.user) return true;
  return soap->userid && soap->passwd && *options.user == soap->userid &&
         password == soap->passwd;
}

// One connection, one request. The entitlement service owns the connection; a request it
// does not know is handed with the stream state to the device service.
void serveConnection(EntitlementOrderServiceSoapBindingService& entitlements,
                     ManageDeviceServiceSoapBindingService& devices,
                     backoffice::BackOffice& office, const ServerOptions& options,
                     const std::string& password) {
  if (!options.certificate.empty() && entitlements.ssl_accept() != SOAP_OK) {
    soap_print_fault(&entitlements, stderr);
  } else if (soap_begin_serve(&entitlements) == SOAP_OK) {
    office.authorized = credentialsMatch(&entitlements, options, password);
    if (!office.authorized) std::fprintf(stderr, "ryx-backoffice: credentials refused: 401\n");
    if (entitlements.dispatch() == SOAP_NO_METHOD) {
      soap_copy_stream(&devices, &entitlements);
      if (devices.dispatch() != SOAP_OK && devices.error < SOAP_STOP) soap_send_fault(&devices);
      // Take back what the device service left of the connection; the context stays ours.
      entitlements.socket = devices.socket;
      entitlements.ssl = devices.ssl;
      entitlements.bio = devices.bio;
      soap_free_stream(&devices);
      devices.destroy();
    } else if (entitlements.error != SOAP_OK && entitlements.error < SOAP_STOP) {
      soap_send_fault(&entitlements);
    }
  }
  soap_force_closesock(&entitlements);
  entitlements.destroy();
}

}  // namespace

int main(int argc, char** argv) {
  ServerOptions options;
  std::string problem;
  if (!parseOptions(argc, argv, options, problem)) return usage(problem.c_str());
  if (options.help) {
    std::printf("%s%s", UsageText, HelpText);
    return 0;
  }

  backoffice::BackOfficeData data;
  {
    std::ifstream in(options.dataFile);
    if (!in) return usage(("cannot read " + options.dataFile).c_str());
    if (!backoffice::parseBackOfficeData(in, data, problem)) {
      std::fprintf(stderr, "ryx-backoffice: %s: %s\n", options.dataFile.c_str(), problem.c_str());
      return 2;
    }
  }
  const char* passwordVariable = std::getenv("RYX_BACKOFFICE_PASSWORD");
  const std::string password = passwordVariable ? passwordVariable : "";

  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = requestStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  backoffice::BackOffice office(data);
  EntitlementOrderServiceSoapBindingService entitlements;
  ManageDeviceServiceSoapBindingService devices;
  entitlements.user = &office;
  devices.user = &office;
  if (!options.certificate.empty() && !setUpTls(&entitlements, options)) return 1;

  entitlements.bind_flags = SO_REUSEADDR;
  // A short accept timeout lets the loop notice a stop request between connections.
  entitlements.accept_timeout = -200000;
  entitlements.recv_timeout = 30;
  entitlements.send_timeout = 30;
  if (!soap_valid_socket(entitlements.bind("127.0.0.1", options.port, 64))) {
    soap_print_fault(&entitlements, stderr);
    return 1;
  }
  struct sockaddr_in address;
  socklen_t length = sizeof address;
  if (getsockname(entitlements.master, reinterpret_cast<struct sockaddr*>(&address), &length) != 0) {
    std::perror("ryx-backoffice: getsockname");
    return 1;
  }
  std::printf("listening on %d\n", ntohs(address.sin_port));
  std::fflush(stdout);

  while (!stopRequested) {
    if (!soap_valid_socket(entitlements.accept())) {
      if (entitlements.errnum == 0) continue;  // accept timeout
      if (stopRequested) break;
      soap_print_fault(&entitlements, stderr);
      continue;
    }
    serveConnection(entitlements, devices, office, options, password);
  }
  std::fprintf(stderr, "ryx-backoffice: stopped\n");
  return 0;
}
