#include "webservices/RuntimeAdjustments.h"

#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "soapH.h"
#include "webservices/AnswerScanner.h"
#include "webservices/Exceptions.h"

namespace RYX {
namespace {

const char kPluginId[] = "RYX-RUNTIME-ADJUSTMENTS-1.0";
const char kNoEncodingStyle[] = "";
// The runtime reads a challenge's attributes after a six-byte scheme ("Basic ").
const std::size_t kChallengeSchemeLength = 6;

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A "%" the runtime's attribute decoder would take with two bytes that are not both
// hexadecimal digits.
bool isStrayPercent(const char* s) { return s[0] == '%' && s[1] && s[2] && !(isHexDigit(s[1]) && isHexDigit(s[2])); }

bool hasStrayPercent(const char* value) {
  for (const char* s = value; *s; ++s)
    if (isStrayPercent(s)) return true;
  return false;
}

// Copies one key or value of an attribute list the way the runtime's decoder walks it:
// separators and blanks before it, then a quoted text (taken as it stands) or an unquoted
// one (where "%" starts an escape), then anything up to the next separator.
const char* copyAttributeToken(const char* s, const char* separators, std::string& out) {
  while (*s && (*s == ' ' || *s == '\t' || std::strchr(separators, *s))) out += *s++;
  if (*s == '"') {
    out += *s++;
    while (*s && *s != '"') out += *s++;
  } else {
    while (*s && !std::strchr(separators, *s)) {
      if (isStrayPercent(s)) {
        out += "%25";
        ++s;
      } else if (*s == '%' && s[1] && s[2]) {
        out.append(s, 3);
        s += 3;
      } else {
        out += *s++;
      }
    }
  }
  while (*s && !std::strchr(separators, *s)) out += *s++;
  return s;
}

// The value with every stray "%" in an unquoted key or value written as "%25".
std::string withStrayPercentsEscaped(const char* value) {
  std::string out;
  const char* s = value;
  while (*s) {
    s = copyAttributeToken(s, "=,;", out);
    if (*s == '=') {
      out += *s++;
      s = copyAttributeToken(s, ",;", out);
    }
  }
  return out;
}

// Why the library stopped reading an answer early, when it did. The close step turns it
// into the call's result, so the result does not depend on how the bytes were split.
enum class Cut { None, HeaderBlock, Message, Doctype, ReceiveTime, Attachments };

// The callbacks the plugin replaced, each called first by its replacement, and what the
// current answer has shown so far.
struct PluginState {
  int (*fparse)(struct soap*);
  int (*fparsehdr)(struct soap*, const char*, const char*);
  int (*fprepareinitrecv)(struct soap*);
  size_t (*frecv)(struct soap*, char*, size_t);
  int (*fclose)(struct soap*);
  bool receiving;
  bool streamEnded;  // a receive found the end of the stream
  Cut cut;
  int attachmentError;  // SOAP_MIME_ERROR or SOAP_DIME_ERROR for Cut::Attachments
  AnswerScanner scanner;
};

PluginState* state(struct soap* soap) {
  return static_cast<PluginState*>(soap_lookup_plugin(soap, kPluginId));
}

// The statuses whose answers the runtime reads as a SOAP message.
bool readAsMessage(int status) {
  return (status >= 200 && status <= 299) || status == 400 || status == 500;
}

void noteCut(PluginState* plugin, Cut cut) {
  if (plugin->cut == Cut::None) plugin->cut = cut;
}

bool receiveTimeOver(struct soap* soap) {
  return soap->transfer_timeout > 0 &&
         std::difftime(std::time(nullptr), static_cast<time_t>(soap->start)) >
             static_cast<double>(soap->transfer_timeout);
}

// Every byte of an answer passes here before the runtime sees it, header lines the
// digest hook consumes included. Once a bound is reached the answer ends for the runtime
// as if the peer had closed the connection.
size_t receiveBytes(struct soap* soap, char* buffer, size_t length) {
  PluginState* plugin = state(soap);
  if (!plugin) return 0;
  if (plugin->scanner.stopped()) return 0;
  const size_t received = plugin->frecv(soap, buffer, length);
  if (received == 0) {
    plugin->streamEnded = true;
    // The runtime's whole-receive bound ends a receive the same way as a closed stream.
    if (receiveTimeOver(soap)) noteCut(plugin, Cut::ReceiveTime);
    return 0;
  }
  const size_t used = plugin->scanner.accept(buffer, received);
  switch (plugin->scanner.finding()) {
    case AnswerScanner::Finding::HeaderBlockTooLarge: noteCut(plugin, Cut::HeaderBlock); break;
    case AnswerScanner::Finding::MessageTooLarge: noteCut(plugin, Cut::Message); break;
    case AnswerScanner::Finding::Doctype: noteCut(plugin, Cut::Doctype); break;
    case AnswerScanner::Finding::Attachments:
      plugin->attachmentError = SOAP_MIME_ERROR;
      noteCut(plugin, Cut::Attachments);
      break;
    case AnswerScanner::Finding::None: break;
  }
  return used;
}

// This runtime has no compression support: its header parser refuses a compressed answer
// with SOAP_ZLIB_ERROR, but for a message status the runtime would then report that HTTP
// status instead. Clearing the status keeps SOAP_ZLIB_ERROR as the result.
//
// After an error status the runtime reads the body whole, into a buffer of the length
// the peer declared, to make it the fault's detail; only its first FaultTextSize - 1
// characters can show in the fault text, so it reads no more than that.
//
// Multipart (MIME) and DIME answers are refused: the library uses no attachments, and
// the runtime's attachment reader parses part headers outside every header callback and
// allocates on sizes the peer declares.
int parseHttpAnswer(struct soap* soap) {
  PluginState* plugin = state(soap);
  if (!plugin) return soap->error = SOAP_PLUGIN_ERROR;
  // A proxy's answer to CONNECT is read in the middle of the connect, on a fresh
  // connection, without the runtime's set-up of a receive (beginReceive): the bounds
  // start afresh here, not from what earlier answers of the call left.
  if (soap->status == SOAP_CONNECT) {
    plugin->streamEnded = false;
    plugin->cut = Cut::None;
    plugin->scanner.reset();
  }
  int result = plugin->fparse(soap);
  if (result == SOAP_ZLIB_ERROR && readAsMessage(soap->status)) soap->status = 0;
  if ((soap->imode & (SOAP_ENC_MIME | SOAP_ENC_DIME)) != 0) {
    plugin->attachmentError = (soap->imode & SOAP_ENC_DIME) != 0 ? SOAP_DIME_ERROR : SOAP_MIME_ERROR;
    if (readAsMessage(soap->status)) noteCut(plugin, Cut::Attachments);
    soap->imode &= ~(SOAP_ENC_MIME | SOAP_ENC_DIME | SOAP_ENC_MTOM);
    if (result == SOAP_OK) result = soap->error = plugin->attachmentError;
  }
  if (result != SOAP_OK) {
    if (soap->length > static_cast<ULONG64>(FaultTextSize - 1)) soap->length = FaultTextSize - 1;
    plugin->scanner.limitBody(MaxErrorBodyBytes);
  }
  return result;
}

// Header lines reach the runtime's own parser here, below every other header callback.
// Two of its steps read unsafely: it takes a challenge's attributes from the seventh byte
// of the value on, also when the value is shorter; and it decodes "%" followed by any two
// bytes, shifting a negative value when they are not hexadecimal digits. A short challenge
// is taken as one that names no realm, and a stray "%" reaches the parser as "%25", which
// it decodes to the "%" the peer sent.
int parseHeaderLine(struct soap* soap, const char* key, const char* value) {
  PluginState* plugin = state(soap);
  if (!plugin) return soap->error = SOAP_PLUGIN_ERROR;
  if (!key || !value) return plugin->fparsehdr(soap, key, value);
  const bool challenge = !soap_tag_cmp(key, "WWW-Authenticate") || !soap_tag_cmp(key, "Proxy-Authenticate");
  if (challenge && std::strlen(value) < kChallengeSchemeLength) {
    soap->authrealm = nullptr;
    return SOAP_OK;
  }
  // The runtime reads a challenge's attributes from its seventh byte on, so they are
  // walked from there, as it walks them.
  if (challenge && hasStrayPercent(value + kChallengeSchemeLength)) {
    const std::string safe = std::string(value, kChallengeSchemeLength) +
                             withStrayPercentsEscaped(value + kChallengeSchemeLength);
    return plugin->fparsehdr(soap, key, safe.c_str());
  }
  const bool attributes = !soap_tag_cmp(key, "Content-Type") || !soap_tag_cmp(key, "Accept-Encoding");
  if (attributes && hasStrayPercent(value)) {
    const std::string safe = withStrayPercentsEscaped(value);
    return plugin->fparsehdr(soap, key, safe.c_str());
  }
  return plugin->fparsehdr(soap, key, value);
}

// The runtime accepts an empty Body as an empty success unless an encoding style is set.
// The style only matters to output, and every request resets it before it is written.
int beginReceive(struct soap* soap) {
  PluginState* plugin = state(soap);
  if (!plugin) return soap->error = SOAP_PLUGIN_ERROR;
  if (plugin->fprepareinitrecv) {
    int result = plugin->fprepareinitrecv(soap);
    if (result != SOAP_OK) return result;
  }
  plugin->receiving = true;
  plugin->streamEnded = false;
  plugin->cut = Cut::None;
  plugin->attachmentError = SOAP_OK;
  plugin->scanner.reset();
  soap->encodingStyle = kNoEncodingStyle;
  return SOAP_OK;
}

// The runtime rewrites a faultcode's prefix to the namespace table's ("SOAP-ENV" for the
// envelope namespace) but then matches it against the prefixes the answer declared, so a
// Fault from an envelope with another prefix always came out as SOAP_FAULT.
int faultResult(struct soap* soap) {
  if (!soap->fault) return SOAP_FAULT;
  const char** code = soap_faultcode(soap);
  const char prefix[] = "SOAP-ENV:";
  if (!code || !*code || std::strncmp(*code, prefix, sizeof prefix - 1) != 0) return SOAP_FAULT;
  const char* local = *code + sizeof prefix - 1;
  if (!std::strcmp(local, "Server") || !std::strcmp(local, "Receiver")) return SOAP_SVR_FAULT;
  if (!std::strcmp(local, "Client") || !std::strcmp(local, "Sender")) return SOAP_CLI_FAULT;
  if (!std::strcmp(local, "MustUnderstand")) return SOAP_MUSTUNDERSTAND;
  if (!std::strcmp(local, "VersionMismatch")) return SOAP_VERSIONMISMATCH;
  return SOAP_FAULT;
}

// Makes code the call's result, with the fault text that goes with it.
int replaceResult(struct soap* soap, int code) {
  soap->error = code;
  if (soap->fault) {
    *soap_faultstring(soap) = nullptr;
    *soap_faultdetail(soap) = nullptr;
    soap_set_fault(soap);
  }
  return code;
}

// The result of an answer the library stopped reading early.
int cutResult(struct soap* soap, const PluginState* plugin, int result) {
  switch (plugin->cut) {
    case Cut::ReceiveTime: return replaceResult(soap, SOAP_EOF);
    case Cut::Message: return replaceResult(soap, SOAP_LENGTH);
    case Cut::Doctype: return replaceResult(soap, SOAP_SYNTAX_ERROR);
    case Cut::Attachments: return replaceResult(soap, plugin->attachmentError);
    case Cut::HeaderBlock:
      // An error status stays the result, with the fault text made from its body; a
      // message status has no message to read.
      if (readAsMessage(soap->status) || soap->status == 0) return replaceResult(soap, SOAP_LENGTH);
      return result;
    case Cut::None: break;
  }
  return result;
}

int adjustedResult(struct soap* soap, const PluginState* plugin, int result) {
  if (plugin->cut != Cut::None) return cutResult(soap, plugin, result);
  if (result == SOAP_FAULT) return faultResult(soap);
  // An empty enumeration or boolean text is as unreadable as any other text.
  if (result == SOAP_EMPTY) return SOAP_TYPE;
  // A 2xx status comes back when the Body held neither the response nor a Fault, and
  // also when the stream ended before the Envelope began: the runtime takes an end of
  // stream inside the headers as their end and puts the status in place of the error.
  if (result >= 200 && result <= 299)
    return replaceResult(soap, plugin->streamEnded && soap->version == 0 ? SOAP_EOF : SOAP_TAG_MISMATCH);
  return result;
}

// Every call ends here: the runtime closes the connection after each answer (no keep-alive)
// and returns what this callback returns when it is not SOAP_OK. Only the close that ends a
// receive is adjusted, not a later one that finds the call's result still in the context.
int closeConnection(struct soap* soap) {
  PluginState* plugin = state(soap);
  if (!plugin) return soap->error = SOAP_PLUGIN_ERROR;
  if (plugin->fclose) {
    int result = plugin->fclose(soap);
    if (result != SOAP_OK) return result;
  }
  if (!plugin->receiving) return SOAP_OK;
  plugin->receiving = false;
  int result = soap->error;
  int adjusted = adjustedResult(soap, plugin, result);
  return adjusted == result ? SOAP_OK : adjusted;
}

void deletePlugin(struct soap*, struct soap_plugin* plugin) {
  delete static_cast<PluginState*>(plugin->data);
  plugin->data = nullptr;
}

int createPlugin(struct soap* soap, struct soap_plugin* plugin, void*) {
  auto* data = new (std::nothrow) PluginState{soap->fparse, soap->fparsehdr, soap->fprepareinitrecv,
                                              soap->frecv,  soap->fclose,    false,
                                              false,        Cut::None,       SOAP_OK,
                                              AnswerScanner()};
  if (!data) return SOAP_EOM;
  plugin->id = kPluginId;
  plugin->data = data;
  plugin->fdelete = deletePlugin;
  soap->fparse = parseHttpAnswer;
  soap->fparsehdr = parseHeaderLine;
  soap->fprepareinitrecv = beginReceive;
  soap->frecv = receiveBytes;
  soap->fclose = closeConnection;
  return SOAP_OK;
}

}  // namespace

int registerRuntimeAdjustments(struct soap* context) {
  if (soap_lookup_plugin(context, kPluginId)) return SOAP_OK;
  return soap_register_plugin_arg(context, createPlugin, nullptr);
}

}  // namespace RYX
