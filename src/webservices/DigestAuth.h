// HTTP Digest authentication towards a proxy (RFC 2617), as a gSOAP plugin.
//
// Registered once on a context with
//   soap_register_plugin_arg(soap, RYX::digest_auth_plugin, nullptr);
// the hook takes Digest challenges from received "Proxy-Authenticate" and
// "WWW-Authenticate" lines and replaces the Basic "Proxy-Authorization" value that
// the runtime offers with a Digest answer. Every other header line passes unchanged.
// Only proxies are answered: a server's challenge is taken but never answered.
#ifndef RYX_WEBSERVICES_DIGESTAUTH_H
#define RYX_WEBSERVICES_DIGESTAUTH_H

#include <cstddef>
#include <cstdint>

#include <openssl/evp.h>

#include "stdsoap2.h"

namespace RYX {

// The plugin id under which the hook's data is registered and looked up.
extern const char digest_auth_id[];  // "HTTP-DA-1.2"

// Room kept for the target of a CONNECT request line ("host:port").
constexpr std::size_t DigestAuthTargetSize = SOAP_TAGLEN + 8;

// The hook's data on one context: created at registration, freed by
// digest_auth_delete when the context is finished.
struct DigestAuthData {
  // Callbacks in place before the hook; the first three are always set.
  int (*fposthdr)(struct soap*, const char*, const char*);
  int (*fparse)(struct soap*);
  int (*fparsehdr)(struct soap*, const char*, const char*);
  int (*fprepareinitsend)(struct soap*);
  int (*fprepareinitrecv)(struct soap*);
  int (*fpreparesend)(struct soap*, const char*, std::size_t);
  int (*fpreparerecv)(struct soap*, const char*, std::size_t);
  int (*fpreparefinalrecv)(struct soap*);
  EVP_MD_CTX* md5;                 // created at its first start, reused for every digest
  unsigned char entityDigest[16];  // MD5 of the last message body hashed
  // The last challenge taken. The texts are heap copies owned by the data, replaced
  // with every challenge and freed at release and delete, so they survive the
  // runtime's end-of-call freeing and a flood of challenges keeps only the last one.
  char* realm;     // the context's authrealm points here after a Digest challenge
  char* username;  // the context's userid points here after Digest credentials
  char* nonce;
  char* opaque;
  char* qop;
  char* algorithm;
  std::uint32_t nc;  // nonce count of the next answer
  bool md5Running;   // a digest is started and not finished yet
  char connectTarget[DigestAuthTargetSize];  // "host:port" of the CONNECT being written
};

// Texts that digest_auth_proxy_save hands out around one repeated call. Each is
// null or a heap copy owned by the record; digest_auth_release frees them.
struct DigestAuthInfo {
  char* realm;
  char* user;
  char* password;
  char* nonce;
  char* opaque;
  char* qop;
  char* algorithm;
};

// The plugin's creation entry for soap_register_plugin_arg; arg is ignored.
// Returns SOAP_OK, also when no memory is left for the data (the context then
// works without the hook).
int digest_auth_plugin(struct soap* soap, struct soap_plugin* plugin, void* arg);

// Saves the context's callbacks into data and installs the hook's own. Returns SOAP_OK.
int digest_auth_install_hooks(struct soap* soap, DigestAuthData* data);

// Puts heap copies of realm, user and password into info and into the context's
// authrealm, proxy_userid and proxy_passwd, and copies of the challenge into info.
// Does nothing when the context has no hook data. Texts held by info are freed first.
void digest_auth_proxy_save(struct soap* soap, DigestAuthInfo* info, const char* realm,
                            const char* user, const char* password);

// Clears the context's proxy credentials (always), then digest_auth_release.
void digest_auth_proxy_release(struct soap* soap, DigestAuthInfo* info);

// Clears authrealm, userid, passwd and frees the challenge the hook holds (nc stays),
// then frees info's texts and sets them to null. Does nothing without hook data.
void digest_auth_release(struct soap* soap, DigestAuthInfo* info);

// The context's callbacks while the hook is registered. Each returns SOAP_PLUGIN_ERROR
// when the context holds no hook data, else the result of the callback it stands in
// front of (or SOAP_OK where there is none).
int digest_auth_post_header(struct soap* soap, const char* key, const char* value);
int digest_auth_parse(struct soap* soap);
int digest_auth_parse_header(struct soap* soap, const char* key, const char* value);
int digest_auth_prepare_init_send(struct soap* soap);
int digest_auth_prepare_init_recv(struct soap* soap);
int digest_auth_prepare_send(struct soap* soap, const char* bytes, std::size_t length);
int digest_auth_prepare_recv(struct soap* soap, const char* bytes, std::size_t length);
int digest_auth_prepare_final_recv(struct soap* soap);

// Plugin record callbacks: a copied context gets data of its own (previous
// callbacks only, no challenge); delete frees the data, its texts and its MD5 state.
int digest_auth_copy(struct soap* soap, struct soap_plugin* destination, struct soap_plugin* source);
void digest_auth_delete(struct soap* soap, struct soap_plugin* plugin);

// HA1 as 32 lowercase hex digits into ha1[33]: MD5(user:realm:password), and for
// an algorithm matching "MD5-sess" MD5(hex HA1 [":" nonce] ":" cnonce).
// Returns false when OpenSSL cannot compute MD5.
bool digest_auth_ha1(struct soap* soap, EVP_MD_CTX* md5, const char* algorithm, const char* user,
                     const char* realm, const char* password, const char* nonce, const char* cnonce,
                     char* ha1);

// RFC 2617 request-digest as 32 lowercase hex digits into response[33]. entityHash
// (32 hex digits) is used when qop matches "auth-int". Returns false when OpenSSL
// cannot compute MD5.
bool digest_auth_response(struct soap* soap, EVP_MD_CTX* md5, const char* ha1, const char* nonce,
                          const char* nc, const char* cnonce, const char* qop, const char* method,
                          const char* uri, const char* entityHash, char* response);

}  // namespace RYX

#endif
