#include "webservices/RuntimeAdjustments.h"

#include <cstring>
#include <new>

#include "soapH.h"

namespace RYX {
namespace {

const char kPluginId[] = "RYX-RUNTIME-ADJUSTMENTS-1.0";
const char kNoEncodingStyle[] = "";

// The callbacks the plugin replaced; each replacement calls the saved one first.
struct SavedCallbacks {
  int (*fparse)(struct soap*);
  int (*fprepareinitrecv)(struct soap*);
  int (*fclose)(struct soap*);
};

SavedCallbacks* saved(struct soap* soap) {
  return static_cast<SavedCallbacks*>(soap_lookup_plugin(soap, kPluginId));
}

// The statuses whose answers the runtime reads as a SOAP message.
bool readAsMessage(int status) {
  return (status >= 200 && status <= 299) || status == 400 || status == 500;
}

// This runtime has no compression support: its header parser refuses a compressed answer
// with SOAP_ZLIB_ERROR, but for a message status the runtime would then report that HTTP
// status instead. Clearing the status keeps SOAP_ZLIB_ERROR as the result.
int parseHttpAnswer(struct soap* soap) {
  SavedCallbacks* callbacks = saved(soap);
  if (!callbacks) return soap->error = SOAP_PLUGIN_ERROR;
  int result = callbacks->fparse(soap);
  if (result == SOAP_ZLIB_ERROR && readAsMessage(soap->status)) soap->status = 0;
  return result;
}

// The runtime accepts an empty Body as an empty success unless an encoding style is set.
// The style only matters to output, and every request resets it before it is written.
int beginReceive(struct soap* soap) {
  SavedCallbacks* callbacks = saved(soap);
  if (!callbacks) return soap->error = SOAP_PLUGIN_ERROR;
  if (callbacks->fprepareinitrecv) {
    int result = callbacks->fprepareinitrecv(soap);
    if (result != SOAP_OK) return result;
  }
  soap->encodingStyle = kNoEncodingStyle;
  return SOAP_OK;
}

// The runtime rewrites a faultcode's prefix to the namespace table's ("SOAP-ENV" for the
// envelope namespace) but then matches it against the prefixes the answer declared, so a
// Fault from an envelope with another prefix always came out as SOAP_FAULT.
int faultResult(struct soap* soap) {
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

int adjustedResult(struct soap* soap, int result) {
  if (result == SOAP_FAULT) return faultResult(soap);
  // An empty enumeration or boolean text is as unreadable as any other text.
  if (result == SOAP_EMPTY) return SOAP_TYPE;
  // A 2xx status comes back only when the Body held neither the response nor a Fault. The
  // fault text the runtime set for that status is replaced by the one of the new result.
  if (result >= 200 && result <= 299) {
    soap->error = SOAP_TAG_MISMATCH;
    *soap_faultstring(soap) = nullptr;
    *soap_faultdetail(soap) = nullptr;
    soap_set_fault(soap);
    return SOAP_TAG_MISMATCH;
  }
  return result;
}

// Every call ends here: the runtime closes the connection after each answer (no keep-alive)
// and returns what this callback returns when it is not SOAP_OK.
int closeConnection(struct soap* soap) {
  SavedCallbacks* callbacks = saved(soap);
  if (!callbacks) return soap->error = SOAP_PLUGIN_ERROR;
  if (callbacks->fclose) {
    int result = callbacks->fclose(soap);
    if (result != SOAP_OK) return result;
  }
  int result = soap->error;
  int adjusted = adjustedResult(soap, result);
  return adjusted == result ? SOAP_OK : adjusted;
}

void deletePlugin(struct soap*, struct soap_plugin* plugin) {
  delete static_cast<SavedCallbacks*>(plugin->data);
  plugin->data = nullptr;
}

int createPlugin(struct soap* soap, struct soap_plugin* plugin, void*) {
  auto* callbacks = new (std::nothrow)
      SavedCallbacks{soap->fparse, soap->fprepareinitrecv, soap->fclose};
  if (!callbacks) return SOAP_EOM;
  plugin->id = kPluginId;
  plugin->data = callbacks;
  plugin->fdelete = deletePlugin;
  soap->fparse = parseHttpAnswer;
  soap->fprepareinitrecv = beginReceive;
  soap->fclose = closeConnection;
  return SOAP_OK;
}

}  // namespace

int registerRuntimeAdjustments(struct soap* context) {
  if (soap_lookup_plugin(context, kPluginId)) return SOAP_OK;
  return soap_register_plugin_arg(context, createPlugin, nullptr);
}

}  // namespace RYX
