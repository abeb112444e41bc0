// The client template over a generated SOAP proxy: it configures a fresh SOAP context
// for one query (receive timeout, TLS, HTTP proxy with Basic or Digest) and runs every
// call of that query through runQuery.
#ifndef RYX_WEBSERVICES_WEBSERVICECLIENT_H_
#define RYX_WEBSERVICES_WEBSERVICECLIENT_H_

#include <stdsoap2.h>

#include <climits>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "boundary/LoggerStub.h"
#include "boundary/platform/BrokenPipeGuard.h"
#include "ryx/logger.h"
#include "ryx/ryx.h"
#include "webservices/ConnectAuthorizationFilter.h"
#include "webservices/DecimalPrefix.h"
#include "webservices/DigestAuth.h"
#include "webservices/Exceptions.h"
#include "webservices/RuntimeAdjustments.h"
#include "webservices/SystemTrustStore.h"

namespace RYX {

// Receive timeout, in seconds, when the configuration gives none.
constexpr int DefaultReceiveTimeout = 60;
// The whole receive of one answer may take this many receive timeouts: a page at the
// message bound (about 100 MB) then still arrives over a link of 1.4 Mbit/s with the
// default timeout, and a peer that sends a byte now and then cannot hold a call.
constexpr int ReceiveTimeoutsPerAnswer = 10;

// True when the endpoint's scheme is http or https, in any case, as the runtime reads it.
inline bool hasHttpScheme(const std::string& endpoint) {
  auto startsWith = [&endpoint](const char* scheme) {
    const std::size_t length = std::char_traits<char>::length(scheme);
    if (endpoint.size() < length) return false;
    for (std::size_t i = 0; i < length; ++i) {
      const char c = endpoint[i];
      if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != scheme[i]) return false;
    }
    return true;
  };
  return startsWith("http:") || startsWith("https:");
}

// True when every "%" of the endpoint starts an escape of two hexadecimal digits, as a URL
// requires; the runtime decodes the user information of a URL without checking.
inline bool hasWellFormedEscapes(const std::string& endpoint) {
  auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
  for (std::size_t i = endpoint.find('%'); i != std::string::npos; i = endpoint.find('%', i + 1)) {
    if (i + 2 >= endpoint.size() || !isHex(endpoint[i + 1]) || !isHex(endpoint[i + 2])) return false;
  }
  return true;
}

template <class Proxy>
class WebServiceClient {
 public:
  // Creates its own proxy and applies the configuration to it. Throws
  // WebServiceClientError (BadMemoryAllocation, SslAuthorizationError).
  WebServiceClient(const EnvironmentConfiguration& configuration, const std::string& endpoint,
                   LoggerInterface* logger)
      : givenLogger_(logger) {
    this->logger()->logDebug("Web service initialization started");
    ownedProxy_.reset(new (std::nothrow) Proxy());
    if (!ownedProxy_) throw WebServiceClientError(BadMemoryAllocation);
    proxy_ = ownedProxy_.get();
    prepareContext();
    initialize(configuration, endpoint);
  }

  // Uses a proxy that the caller keeps owning and that must outlive the client.
  // Throws WebServiceClientError (ServiceMockMissing, SslAuthorizationError).
  WebServiceClient(const EnvironmentConfiguration& configuration, const std::string& endpoint,
                   LoggerInterface* logger, Proxy* proxy)
      : givenLogger_(logger) {
    this->logger()->logDebug("Web service initialization started");
    if (proxy == nullptr) throw WebServiceClientError(ServiceMockMissing);
    proxy_ = proxy;
    prepareContext();
    initialize(configuration, endpoint);
  }

  WebServiceClient(const WebServiceClient&) = delete;
  WebServiceClient& operator=(const WebServiceClient&) = delete;

  // Returns the given logger, or the stub that drops every line; never null.
  virtual LoggerInterface* logger() {
    return givenLogger_ != nullptr ? givenLogger_ : &stubLogger_;
  }

  // The context is released in every case. A logger exception while the release is
  // logged does not leave the destructor: it goes to the slot given to
  // keepReleaseFailure, whose owner passes it on once the client is gone (unless another
  // exception is already on its way), else it is dropped. The owner decides by where it
  // is in its own code, not by counting uncaught exceptions: each Windows DLL links its
  // own C++ runtime, whose count misses an exception thrown in the logger's DLL.
  virtual ~WebServiceClient() {
    std::exception_ptr loggerFailure;
    logReleaseLine("Destroying web service client", loggerFailure);
    proxy_->destroy();
    ownedProxy_.reset();
    logReleaseLine("Web service client destroyed", loggerFailure);
    if (loggerFailure && releaseFailure_ != nullptr) *releaseFailure_ = loggerFailure;
  }

  // Where the destructor leaves a logger exception of its release lines (null: dropped).
  void keepReleaseFailure(std::exception_ptr* slot) { releaseFailure_ = slot; }

  virtual const std::string& endpoint() const { return endpoint_; }
  virtual const std::string& userName() const { return userName_; }
  virtual const std::string& password() const { return password_; }
  virtual const std::string& caCertificate() const { return caCertificate_; }
  virtual const std::string& clientCertificate() const { return clientCertificate_; }
  virtual const std::string& passphrase() const { return passphrase_; }
  virtual int32_t sslType() const { return sslType_; }
  virtual bool proxyEnabled() const { return useProxy_; }

  virtual void setProxySettings(const ProxySettings& settings, bool enabled) {
    proxySettings_ = settings;
    setProxy(enabled);
  }

  // Stores the four values and sets TLS up on the context. Throws
  // WebServiceClientError(SslAuthorizationError) when the set-up fails.
  virtual void setSsl(int32_t type, const std::string& clientCertificate,
                      const std::string& passphrase, const std::string& caCertificate) {
    caCertificate_ = caCertificate;
    clientCertificate_ = clientCertificate;
    passphrase_ = passphrase;
    sslType_ = type;
    // The default trust store also serves an https endpoint with type 0, which makes no
    // toolkit call here: the runtime sets TLS up lazily through the wrapped callback.
    useSystemTrustStore(proxy_);
    if (type == NoSsl) return;

    unsigned short flags = SOAP_SSL_REQUIRE_SERVER_AUTHENTICATION;
    const char* keyFile = nullptr;
    const char* keyPassword = nullptr;
    const char* caFile = nullptr;
    if (type == SslServerAuthentication || type == SslMutualAuthentication) {
      // The back office is verified against the configured CA only, not also against
      // the default trust store.
      flags |= SOAP_SSL_NO_DEFAULT_CA_PATH;
      caFile = caCertificate_.c_str();
    }
    if (type == SslServerAuthentication) {
      logger()->logDebug("Configure server SSL authentication");
    } else if (type == SslMutualAuthentication) {
      logger()->logDebug("Configure mutual SSL authentication");
      flags |= SOAP_SSL_REQUIRE_CLIENT_AUTHENTICATION;
      keyFile = clientCertificate_.c_str();
      // An empty password (never none) makes OpenSSL refuse an encrypted key at once
      // instead of asking for its passphrase on a terminal.
      keyPassword = passphrase_.c_str();
    }
    if (soap_ssl_client_context(proxy_, flags, keyFile, keyPassword, caFile, nullptr, nullptr) !=
        SOAP_OK) {
      throw WebServiceClientError(SslAuthorizationError);
    }
    logger()->logDebug("SSL connection configured");
  }

  virtual void setEndpoint(const std::string& endpoint) {
    endpoint_ = endpoint;
    logger()->logDebug("Service endpoint set");
  }

  virtual void setUserName(const std::string& userName) {
    userName_ = userName;
    logger()->logDebug("User name set");
  }

  virtual void setPassword(const std::string& password) {
    password_ = password;
    logger()->logDebug("User password set");
  }

  // Applies the HTTP proxy of proxySettings to the context, or clears it.
  virtual void setProxy(bool enabled) {
    useProxy_ = enabled;
    if (!enabled) {
      logger()->logDebug("Connection via proxy is disabled");
      proxy_->proxy_host = nullptr;
      proxy_->proxy_port = 0;
      proxy_->proxy_userid = nullptr;
      proxy_->proxy_passwd = nullptr;
      return;
    }
    logger()->logDebug("Set proxy server");
    proxy_->proxy_host = proxySettings_.host.c_str();
    proxy_->proxy_port = decimalPrefix(proxySettings_.getPort());
    proxy_->proxy_userid = proxySettings_.userName.c_str();
    proxy_->proxy_passwd = proxySettings_.password.c_str();
    // The CONNECT request of an https endpoint carries no "Authorization" line: the
    // filter registered with the context drops it (prepareContext).
    if (proxySettings_.authenticationScheme == "Digest") {
      soap_register_plugin_arg(proxy_, digest_auth_plugin, nullptr);
    }
  }

  virtual void setLogger(LoggerInterface* logger) { givenLogger_ = logger; }

  virtual void initialize(const EnvironmentConfiguration& configuration,
                          const std::string& endpoint) {
    useProxy_ = false;
    const int timeout = configuration.timeout > 0 ? configuration.timeout : DefaultReceiveTimeout;
    proxy_->recv_timeout = timeout;
    proxy_->connect_timeout = timeout;
#ifdef MSG_NOSIGNAL
    // A peer that closes the connection while a request is sent must not raise SIGPIPE,
    // whose default action ends the host.
    proxy_->socket_flags = MSG_NOSIGNAL;
#endif
    proxy_->transfer_timeout = timeout > INT_MAX / ReceiveTimeoutsPerAnswer
                                   ? INT_MAX
                                   : timeout * ReceiveTimeoutsPerAnswer;
    setEndpoint(endpoint);
    setUserName(configuration.userName);
    setPassword(configuration.password);
    setSsl(configuration.sslType, configuration.clientCertificate, configuration.passphrase,
           configuration.caCertificate);
    setProxySettings(configuration.proxySettings, configuration.proxySettings.enabled);
    logger()->logDebug("Initialize SSL");
    soap_ssl_init();
    logger()->logDebug("Web service client initialized");
  }

  // Sends one call: endpoint and back-office credentials go on the context first; a
  // 407 while the proxy scheme is "Digest" is answered with exactly one repeated call
  // carrying the Digest answer. Returns the call's result (SOAP_OK on success).
  // Throws WebServiceClientError(WrongEndpoint) when the endpoint's scheme is neither
  // http nor https (the runtime would send something else than an HTTP request), an
  // empty endpoint included, or when it holds a "%" that starts no escape.
  template <class Request, class Response>
  int runQuery(int (Proxy::*operation)(Request*, Response&), Request* request,
               Response& response) {
    if (!hasHttpScheme(endpoint_) || !hasWellFormedEscapes(endpoint_))
      throw WebServiceClientError(WrongEndpoint);
    proxy_->soap_endpoint = endpoint_.c_str();
    putCredentials();
    logger()->logDebug("Run query");
    int result = call(operation, request, response);
    if (result == 407 && proxySettings_.authenticationScheme == "Digest") {
      logger()->logDebug("Wrong proxy authorization. Try connect with digest proxy authorization");
      SavedDigestAuthorization saved(proxy_);
      digest_auth_proxy_save(proxy_, &saved.info, proxy_->authrealm,
                             proxySettings_.userName.c_str(), proxySettings_.password.c_str());
      // Parsing the 407 answer cleared them.
      putCredentials();
      logger()->logDebug("Run query again");
      result = call(operation, request, response);
      logger()->logDebug("Release authorization data");
      saved.release();
    }
    return result;
  }

 protected:
  Proxy* proxy() { return proxy_; }

  // Frees what the runtime deserialised into the context (objects, texts, the fault) for
  // the calls made so far. The queries call it once an answer is read and its records are
  // copied, and never inside runQuery: the realm of a 407 lives there until the repeat.
  void freeCallData() { proxy_->destroy(); }

  // Logs line and the context's fault text at the error level, then throws SoapError.
  [[noreturn]] void throwSoapError(const std::string& line) {
    logger()->logError(line.c_str());
    logger()->logError(faultText(proxy_).c_str());
    throw SoapError(proxy_);
  }

  // Logs line at the error level, then throws ResponseError.
  [[noreturn]] void throwResponseError(const std::string& line) {
    logger()->logError(line.c_str());
    throw ResponseError();
  }

 private:
  // One exchange. A peer gone while the request is written must end the call, not the
  // host: over TLS the writes are the TLS library's own, which the send flags set in
  // initialize do not reach.
  template <class Request, class Response>
  int call(int (Proxy::*operation)(Request*, Response&), Request* request, Response& response) {
    const platform::BrokenPipeGuard brokenPipe;
    return (proxy_->*operation)(request, response);
  }

  // The proxy credentials saved around the repeated call; released also when a logger
  // exception leaves runQuery in between.
  struct SavedDigestAuthorization {
    explicit SavedDigestAuthorization(struct soap* context) : context(context) {}
    ~SavedDigestAuthorization() {
      if (context != nullptr) release();
    }
    void release() {
      digest_auth_proxy_release(context, &info);
      context = nullptr;
    }
    struct soap* context;
    DigestAuthInfo info{};
  };

  // Writes one line of the destructor; keeps the logger's first exception in failure.
  void logReleaseLine(const char* line, std::exception_ptr& failure) noexcept {
    try {
      logger()->logDebug(line);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }

  // Every context gets the runtime adjustments first, then the filter that keeps the
  // back-office credentials off a CONNECT; the digest hook may follow in setProxy.
  void prepareContext() {
    registerRuntimeAdjustments(proxy_);
    registerConnectAuthorizationFilter(proxy_);
  }

  // The runtime clears userid and passwd whenever it parses a response.
  void putCredentials() {
    proxy_->userid = userName_.c_str();
    proxy_->passwd = password_.c_str();
  }

  Proxy* proxy_ = nullptr;
  std::unique_ptr<Proxy> ownedProxy_;
  ProxySettings proxySettings_;
  bool useProxy_ = false;
  std::string endpoint_;
  std::string userName_;
  std::string password_;
  std::string caCertificate_;
  std::string clientCertificate_;
  std::string passphrase_;
  int32_t sslType_ = NoSsl;
  LoggerInterface* givenLogger_;
  LoggerStub stubLogger_;
  // Where a logger exception of the release lines goes; null drops it.
  std::exception_ptr* releaseFailure_ = nullptr;
};

}  // namespace RYX

#endif  // RYX_WEBSERVICES_WEBSERVICECLIENT_H_
