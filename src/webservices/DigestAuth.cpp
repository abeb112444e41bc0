#include "webservices/DigestAuth.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <new>

#include "webservices/DigestAuthTesting.h"

namespace RYX {

const char digest_auth_id[] = "HTTP-DA-1.2";

namespace digest_testing {
namespace {
std::uint32_t systemTime() { return static_cast<std::uint32_t>(std::time(nullptr)); }
std::uint32_t runtimeRandom() { return static_cast<std::uint32_t>(soap_random); }
}  // namespace

Source timeSource = systemTime;
Source randomSource = runtimeRandom;
std::uint16_t cnonceCounter = 0;

void restoreSources() {
  timeSource = systemTime;
  randomSource = runtimeRandom;
}
}  // namespace digest_testing

namespace {

constexpr int Md5Size = 16;
constexpr std::size_t HexSize = 2 * Md5Size + 1;
// The answer is bounded to 1023 characters whatever size the runtime gives tmpbuf.
constexpr std::size_t ValueSize = 1024;
static_assert(sizeof(soap::tmpbuf) >= ValueSize, "tmpbuf holds the whole answer");

DigestAuthData* lookup(struct soap* soap) {
  return static_cast<DigestAuthData*>(soap_lookup_plugin(soap, digest_auth_id));
}

bool matches(const char* text, const char* pattern) {
  return text && !soap_tag_cmp(text, pattern);
}

// MD5 of the concatenated parts (null parts are skipped) as lowercase hex into hex[33].
bool md5Hex(struct soap* soap, EVP_MD_CTX* md5, char* hex, std::initializer_list<const char*> parts) {
  if (!md5 || EVP_DigestInit_ex(md5, EVP_md5(), nullptr) != 1)
    return false;
  for (const char* part : parts)
    if (part && EVP_DigestUpdate(md5, part, std::strlen(part)) != 1)
      return false;
  unsigned char digest[Md5Size];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(md5, digest, &length) != 1)
    return false;
  soap_s2hex(soap, digest, hex, Md5Size);
  return true;
}

const char* colonBefore(const char* text) { return text ? ":" : nullptr; }

// The entity digest follows the message body: started when a message begins,
// fed by the send and receive hooks, finished when an answer needs it.
void startDigest(DigestAuthData* data) {
  if (!data->md5)
    data->md5 = EVP_MD_CTX_new();
  data->md5Running = data->md5 && EVP_DigestInit_ex(data->md5, EVP_md5(), nullptr) == 1;
}

void addToDigest(DigestAuthData* data, const char* bytes, std::size_t length) {
  if (data->md5Running && length > 0 && EVP_DigestUpdate(data->md5, bytes, length) != 1)
    data->md5Running = false;
}

// A digest that is not running leaves the last finished one in place.
void finishDigest(DigestAuthData* data) {
  if (!data->md5Running)
    return;
  unsigned int length = 0;
  EVP_DigestFinal_ex(data->md5, data->entityDigest, &length);
  data->md5Running = false;
}

char* heapCopy(const char* text) {
  if (!text)
    return nullptr;
  const std::size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(size));
  if (copy)
    std::memcpy(copy, text, size);
  return copy;
}

void freeTexts(DigestAuthInfo& info) {
  for (char** text : {&info.realm, &info.user, &info.password, &info.nonce, &info.opaque,
                      &info.qop, &info.algorithm}) {
    std::free(*text);
    *text = nullptr;
  }
}

// Frees the texts of the challenge the data holds; nc stays.
void freeChallenge(DigestAuthData* data) {
  for (char** text : {&data->realm, &data->username, &data->nonce, &data->opaque, &data->qop,
                      &data->algorithm}) {
    std::free(*text);
    *text = nullptr;
  }
}

void replaceText(char*& text, char* replacement) {
  std::free(text);
  text = replacement;
}

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Steps over one key or value the way the runtime's decoder (soap_decode) does: blanks
// and separators first, then a quoted text taken literally or an unquoted one in which
// "%" and the next two characters become one byte, then the rest up to a separator.
// Clears wellFormed when such an escape is not made of two hex digits: the decoder
// would shift a negative value.
const char* scanAttributeToken(const char* s, const char* separators, bool& wellFormed) {
  while (*s && (*s == ' ' || *s == '\t' || std::strchr(separators, *s)))
    ++s;
  if (*s == '"') {
    for (++s; *s && *s != '"'; ++s) {
    }
  } else {
    while (*s && !std::strchr(separators, *s)) {
      if (*s == '%' && s[1] && s[2]) {
        wellFormed = wellFormed && isHexDigit(s[1]) && isHexDigit(s[2]);
        s += 3;
      } else {
        ++s;
      }
    }
  }
  while (*s && !std::strchr(separators, *s))
    ++s;
  return s;
}

// True when the runtime's attribute helper can read every key and value of the text
// without meeting a malformed escape; walks it as soap_http_header_attribute does.
bool attributesDecodeSafely(const char* attributes) {
  bool wellFormed = true;
  for (const char* s = attributes; *s && wellFormed;) {
    s = scanAttributeToken(s, "=,;", wellFormed);
    if (*s == '=')
      s = scanAttributeToken(s + 1, ",;", wellFormed);
  }
  return wellFormed;
}

// The attributes of a Digest value (the text after "Digest "), or null when the value
// is no Digest value or when the runtime's attribute helper could not read it safely.
const char* digestAttributes(const char* value) {
  constexpr std::size_t SchemeLength = 7;  // "Digest "
  for (std::size_t i = 0; i < SchemeLength; ++i)
    if (!value || !value[i])
      return nullptr;
  if (!matches(value, "Digest *"))
    return nullptr;
  const char* attributes = value + SchemeLength;
  return attributesDecodeSafely(attributes) ? attributes : nullptr;
}

// A heap copy of the named attribute, or null when it is missing.
char* attributeCopy(struct soap* soap, const char* attributes, const char* name) {
  return attributes ? heapCopy(soap_http_header_attribute(soap, attributes, name)) : nullptr;
}

// The request line of a CONNECT is "CONNECT host:port HTTP/1.1"; its target is the
// uri a proxy expects in the answer.
void rememberConnectTarget(DigestAuthData* data, const char* requestLine) {
  data->connectTarget[0] = '\0';
  const char* start = std::strchr(requestLine, ' ');
  if (!start)
    return;
  ++start;
  std::size_t length = std::strcspn(start, " ");
  if (length >= sizeof(data->connectTarget))
    length = sizeof(data->connectTarget) - 1;
  std::memcpy(data->connectTarget, start, length);
  data->connectTarget[length] = '\0';
}

// Appends to a value of at most ValueSize - 1 characters; what does not fit is cut.
void append(char* value, const char* format, ...) {
  const std::size_t used = std::strlen(value);
  if (used + 1 >= ValueSize)
    return;
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(value + used, ValueSize - used, format, arguments);
  va_end(arguments);
}

// Writes one line per missing input; true when all four are present.
bool answerInputsPresent(const char* user, const char* password, const char* realm, const char* nonce) {
  if (!user)
    std::fputs("Debug message: userid empty\n", stderr);
  if (!password)
    std::fputs("Debug message: passwd empty\n", stderr);
  if (!realm)
    std::fputs("Debug message: authrealm empty\n", stderr);
  if (!nonce)
    std::fputs("Debug message: once empty\n", stderr);
  return user && password && realm && nonce;
}

void makeCnonce(char* cnonce, std::size_t size) {
  const std::uint16_t counter = digest_testing::cnonceCounter++;
  const unsigned int seconds = digest_testing::timeSource();
  const unsigned int random = digest_testing::randomSource();
  std::snprintf(cnonce, size, "%8.8x%4.4hx%8.8x", seconds, counter, random);
}

const char* methodOf(int status) {
  if (status == SOAP_GET)
    return "GET";
  if (status == SOAP_CONNECT)
    return "CONNECT";
  return "POST";
}

int answerChallenge(struct soap* soap, DigestAuthData* data) {
  finishDigest(data);
  const char* user = soap->proxy_userid;
  const char* password = soap->proxy_passwd;
  const char* realm = soap->authrealm;
  const char* nonce = data->nonce;
  if (!answerInputsPresent(user, password, realm, nonce))
    return SOAP_OK;

  char cnonce[21];
  makeCnonce(cnonce, sizeof(cnonce));
  if (!data->md5)
    data->md5 = EVP_MD_CTX_new();
  char ha1[HexSize];
  if (!digest_auth_ha1(soap, data->md5, data->algorithm, user, realm, password, nonce, cnonce, ha1))
    return soap->error = SOAP_SSL_ERROR;

  const char* qop = nullptr;
  char entityHash[HexSize] = "";
  if (data->qop) {
    const bool bodyCounts = soap->status != SOAP_GET && soap->status != SOAP_CONNECT;
    if (bodyCounts && matches(data->qop, "*auth-int*")) {
      qop = "auth-int";
      soap_s2hex(soap, data->entityDigest, entityHash, Md5Size);
    } else {
      qop = "auth";
    }
  }

  char nc[16];
  std::snprintf(nc, sizeof(nc), "%8.8lx", static_cast<unsigned long>(data->nc));
  ++data->nc;

  const char* uri = soap->status == SOAP_CONNECT ? data->connectTarget : soap->path;
  char response[HexSize];
  if (!digest_auth_response(soap, data->md5, ha1, nonce, nc, cnonce, qop, methodOf(soap->status), uri,
                            entityHash, response))
    return soap->error = SOAP_SSL_ERROR;

  char* value = soap->tmpbuf;
  // Longer values are cut to ValueSize - 1 characters.
  if (std::snprintf(value, ValueSize,
                    "Digest realm=\"%s\", username=\"%s\", nonce=\"%s\", uri=\"%s\", nc=%s, "
                    "cnonce=\"%s\", response=\"%s\"",
                    realm, user, nonce, uri, nc, cnonce, response) < 0)
    value[0] = '\0';
  if (data->opaque)
    append(value, ", opaque=\"%s\"", data->opaque);
  if (qop)
    append(value, ", qop=\"%s\"", qop);
  // A peer assumes MD5 where the attribute is missing, so a session answer names its algorithm.
  if (matches(data->algorithm, "MD5-sess"))
    append(value, ", algorithm=%s", data->algorithm);
  return data->fposthdr(soap, "Proxy-Authorization", value);
}

}  // namespace

int digest_auth_plugin(struct soap* soap, struct soap_plugin* plugin, void*) {
  plugin->id = digest_auth_id;
  plugin->data = new (std::nothrow) DigestAuthData();
  // The runtime keeps a plugin only when fdelete is set, also one without data.
  plugin->fcopy = digest_auth_copy;
  plugin->fdelete = digest_auth_delete;
  if (plugin->data)
    digest_auth_install_hooks(soap, static_cast<DigestAuthData*>(plugin->data));
  return SOAP_OK;
}

int digest_auth_install_hooks(struct soap* soap, DigestAuthData* data) {
  data->fposthdr = soap->fposthdr;
  soap->fposthdr = digest_auth_post_header;
  data->fparse = soap->fparse;
  soap->fparse = digest_auth_parse;
  data->fparsehdr = soap->fparsehdr;
  soap->fparsehdr = digest_auth_parse_header;
  data->fprepareinitsend = soap->fprepareinitsend;
  soap->fprepareinitsend = digest_auth_prepare_init_send;
  data->fprepareinitrecv = soap->fprepareinitrecv;
  soap->fprepareinitrecv = digest_auth_prepare_init_recv;
  data->md5 = nullptr;
  data->md5Running = false;
  std::memset(data->entityDigest, 0, sizeof(data->entityDigest));
  data->realm = nullptr;
  data->username = nullptr;
  data->nonce = nullptr;
  data->opaque = nullptr;
  data->qop = nullptr;
  data->algorithm = nullptr;
  data->nc = 0;
  data->connectTarget[0] = '\0';
  return SOAP_OK;
}

void digest_auth_proxy_save(struct soap* soap, DigestAuthInfo* info, const char* realm, const char* user,
                            const char* password) {
  DigestAuthData* data = lookup(soap);
  if (!data || !info)
    return;
  // Copies first: realm may be the context's authrealm, which may lead into info.
  DigestAuthInfo copies{heapCopy(realm),       heapCopy(user),         heapCopy(password),
                        heapCopy(data->nonce), heapCopy(data->opaque), heapCopy(data->qop),
                        heapCopy(data->algorithm)};
  freeTexts(*info);
  *info = copies;
  soap->authrealm = info->realm;
  soap->proxy_userid = info->user;
  soap->proxy_passwd = info->password;
}

void digest_auth_proxy_release(struct soap* soap, DigestAuthInfo* info) {
  soap->proxy_userid = nullptr;
  soap->proxy_passwd = nullptr;
  digest_auth_release(soap, info);
}

void digest_auth_release(struct soap* soap, DigestAuthInfo* info) {
  DigestAuthData* data = lookup(soap);
  if (!data)
    return;
  // The context lets go of the data's and info's texts before they are freed.
  soap->authrealm = nullptr;
  soap->userid = nullptr;
  soap->passwd = nullptr;
  freeChallenge(data);
  if (info)
    freeTexts(*info);
}

int digest_auth_post_header(struct soap* soap, const char* key, const char* value) {
  DigestAuthData* data = lookup(soap);
  if (!data)
    return SOAP_PLUGIN_ERROR;
  if (key && !value && soap->status == SOAP_CONNECT)
    rememberConnectTarget(data, key);
  if (!key || std::strcmp(key, "Proxy-Authorization") != 0)
    return data->fposthdr(soap, key, value);
  return answerChallenge(soap, data);
}

int digest_auth_parse(struct soap* soap) {
  DigestAuthData* data = lookup(soap);
  if (!data)
    return SOAP_PLUGIN_ERROR;
  replaceText(data->qop, nullptr);
  startDigest(data);
  finishDigest(data);
  soap->error = data->fparse(soap);
  if (soap->error)
    return soap->error;
  if (matches(data->qop, "auth-int")) {
    if (soap->fpreparerecv != digest_auth_prepare_recv) {
      data->fpreparerecv = soap->fpreparerecv;
      soap->fpreparerecv = digest_auth_prepare_recv;
    }
    if (soap->fpreparefinalrecv != digest_auth_prepare_final_recv) {
      data->fpreparefinalrecv = soap->fpreparefinalrecv;
      soap->fpreparefinalrecv = digest_auth_prepare_final_recv;
    }
    startDigest(data);
  }
  return SOAP_OK;
}

int digest_auth_parse_header(struct soap* soap, const char* key, const char* value) {
  DigestAuthData* data = lookup(soap);
  if (!data)
    return SOAP_PLUGIN_ERROR;
  // A Digest value whose attributes cannot be read safely counts as one without
  // attributes: it replaces the challenge, so no stale nonce is answered.
  const char* attributes = digestAttributes(value);
  if (matches(value, "Digest *")) {
    if (matches(key, "WWW-Authenticate") || matches(key, "Proxy-Authenticate")) {
      replaceText(data->realm, attributeCopy(soap, attributes, "realm"));
      soap->authrealm = data->realm;
      replaceText(data->nonce, attributeCopy(soap, attributes, "nonce"));
      replaceText(data->opaque, attributeCopy(soap, attributes, "opaque"));
      replaceText(data->qop, attributeCopy(soap, attributes, "qop"));
      replaceText(data->algorithm, attributeCopy(soap, attributes, "algorithm"));
      data->nc = 1;
      return SOAP_OK;
    }
    if (matches(key, "Authorization")) {
      replaceText(data->realm, attributeCopy(soap, attributes, "realm"));
      soap->authrealm = data->realm;
      replaceText(data->username, attributeCopy(soap, attributes, "username"));
      soap->userid = data->username;
      soap->passwd = nullptr;
      replaceText(data->nonce, attributeCopy(soap, attributes, "nonce"));
      replaceText(data->opaque, attributeCopy(soap, attributes, "opaque"));
      replaceText(data->qop, attributeCopy(soap, attributes, "qop"));
      replaceText(data->algorithm, nullptr);
      return SOAP_OK;
    }
  }
  return data->fparsehdr(soap, key, value);
}

int digest_auth_prepare_init_send(struct soap* soap) {
  DigestAuthData* data = lookup(soap);
  if (!data)
    return SOAP_PLUGIN_ERROR;
  if ((soap->mode & SOAP_IO) != SOAP_IO_STORE && (soap->mode & (SOAP_ENC_DIME | SOAP_ENC_MIME))) {
    // Attachments are stored whole: the counting pass would not see them.
    soap->mode = (soap->mode & ~SOAP_IO) | SOAP_IO_STORE;
    soap->omode = (soap->omode & ~SOAP_IO) | SOAP_IO_STORE;
  } else if ((soap->userid && soap->passwd) || (soap->proxy_userid && soap->proxy_passwd)) {
    startDigest(data);
    if (soap->fpreparesend != digest_auth_prepare_send) {
      data->fpreparesend = soap->fpreparesend;
      soap->fpreparesend = digest_auth_prepare_send;
    }
    // A chunked message gets the counting pass too, so its body is hashed before the header.
    if ((soap->mode & SOAP_IO) == SOAP_IO_CHUNK)
      soap->mode |= SOAP_IO_LENGTH;
  }
  return data->fprepareinitsend ? data->fprepareinitsend(soap) : SOAP_OK;
}

int digest_auth_prepare_init_recv(struct soap* soap) {
  DigestAuthData* data = lookup(soap);
  if (!data)
    return SOAP_PLUGIN_ERROR;
  if (soap->fpreparerecv == digest_auth_prepare_recv)
    soap->fpreparerecv = data->fpreparerecv;
  if (soap->fpreparefinalrecv == digest_auth_prepare_final_recv)
    soap->fpreparefinalrecv = data->fpreparefinalrecv;
  return data->fprepareinitrecv ? data->fprepareinitrecv(soap) : SOAP_OK;
}

int digest_auth_prepare_send(struct soap* soap, const char* bytes, std::size_t length) {
  DigestAuthData* data = lookup(soap);
  if (!data)
    return SOAP_PLUGIN_ERROR;
  addToDigest(data, bytes, length);
  return data->fpreparesend ? data->fpreparesend(soap, bytes, length) : SOAP_OK;
}

int digest_auth_prepare_recv(struct soap* soap, const char* bytes, std::size_t length) {
  DigestAuthData* data = lookup(soap);
  if (!data)
    return SOAP_PLUGIN_ERROR;
  addToDigest(data, bytes, length);
  return data->fpreparerecv ? data->fpreparerecv(soap, bytes, length) : SOAP_OK;
}

int digest_auth_prepare_final_recv(struct soap* soap) {
  DigestAuthData* data = lookup(soap);
  if (!data)
    return SOAP_PLUGIN_ERROR;
  finishDigest(data);
  soap->fpreparerecv = data->fpreparerecv;
  soap->fpreparefinalrecv = data->fpreparefinalrecv;
  return soap->fpreparefinalrecv ? soap->fpreparefinalrecv(soap) : SOAP_OK;
}

int digest_auth_copy(struct soap* soap, struct soap_plugin* destination, struct soap_plugin* source) {
  const auto* from = static_cast<const DigestAuthData*>(source->data);
  destination->data = nullptr;
  if (!from)
    return SOAP_OK;
  // The copied context took the source's pointers; those into the source's data would
  // dangle once the source replaces or frees its challenge.
  if (soap->authrealm && soap->authrealm == from->realm)
    soap->authrealm = nullptr;
  if (soap->userid && soap->userid == from->username)
    soap->userid = nullptr;
  auto* to = new (std::nothrow) DigestAuthData();
  if (!to)
    return SOAP_EOM;
  to->fposthdr = from->fposthdr;
  to->fparse = from->fparse;
  to->fparsehdr = from->fparsehdr;
  to->fprepareinitsend = from->fprepareinitsend;
  to->fprepareinitrecv = from->fprepareinitrecv;
  to->fpreparesend = from->fpreparesend;
  to->fpreparerecv = from->fpreparerecv;
  to->fpreparefinalrecv = from->fpreparefinalrecv;
  destination->data = to;
  return SOAP_OK;
}

void digest_auth_delete(struct soap* soap, struct soap_plugin* plugin) {
  auto* data = static_cast<DigestAuthData*>(plugin->data);
  if (!data)
    return;
  if (soap->authrealm && soap->authrealm == data->realm)
    soap->authrealm = nullptr;
  if (soap->userid && soap->userid == data->username)
    soap->userid = nullptr;
  freeChallenge(data);
  EVP_MD_CTX_free(data->md5);
  delete data;
  plugin->data = nullptr;
}

bool digest_auth_ha1(struct soap* soap, EVP_MD_CTX* md5, const char* algorithm, const char* user,
                     const char* realm, const char* password, const char* nonce, const char* cnonce,
                     char* ha1) {
  if (!md5Hex(soap, md5, ha1, {user, ":", realm, ":", password}))
    return false;
  if (!matches(algorithm, "MD5-sess"))
    return true;
  // The session key hashes the hexadecimal HA1, as RFC 2617's errata and RFC 7616 define it.
  char base[HexSize];
  std::memcpy(base, ha1, HexSize);
  return md5Hex(soap, md5, ha1, {base, colonBefore(nonce), nonce, ":", cnonce});
}

bool digest_auth_response(struct soap* soap, EVP_MD_CTX* md5, const char* ha1, const char* nonce,
                          const char* nc, const char* cnonce, const char* qop, const char* method,
                          const char* uri, const char* entityHash, char* response) {
  const bool authInt = matches(qop, "auth-int");
  char ha2[HexSize];
  if (!md5Hex(soap, md5, ha2, {method, ":", uri, authInt ? ":" : nullptr, authInt ? entityHash : nullptr}))
    return false;
  if (qop && *qop)
    return md5Hex(soap, md5, response, {ha1, colonBefore(nonce), nonce, ":", nc, ":", cnonce, ":", qop, ":", ha2});
  return md5Hex(soap, md5, response, {ha1, colonBefore(nonce), nonce, ":", ha2});
}

}  // namespace RYX
