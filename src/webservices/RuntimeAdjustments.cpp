#include "webservices/RuntimeAdjustments.h"

#include <cstring>
#include <new>

#include "soapH.h"

namespace RYX {
namespace {

const char kPluginId[] = "RYX-RUNTIME-ADJUSTMENTS-1.0";
const char kNoEncodingStyle[] = "";

// The callbacks the plugin replaced, each called first by its replacement, and whether an
// answer is being received.
struct PluginState {
  int (*fparse)(struct soap*);
  int (*fprepareinitrecv)(struct soap*);
  int (*fclose)(struct soap*);
  bool receiving;
};

PluginState* state(struct soap* soap) {
  return static_cast<PluginState*>(soap_lookup_plugin(soap, kPluginId));
}

// The statuses whose answers the runtime reads as a SOAP message.
bool readAsMessage(int status) {
  return (status >= 200 && status <= 299) || status == 400 || status == 500;
}

// This runtime has no compression support: its header parser refuses a compressed answer
// with SOAP_ZLIB_ERROR, but for a message status the runtime would then report that HTTP
// status instead. Clearing the status keeps SOAP_ZLIB_ERROR as the result.
int parseHttpAnswer(struct soap* soap) {
  PluginState* plugin = state(soap);
  if (!plugin) return soap->error = SOAP_PLUGIN_ERROR;
  int result = plugin->fparse(soap);
  if (result == SOAP_ZLIB_ERROR && readAsMessage(soap->status)) soap->status = 0;
  return result;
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

int adjustedResult(struct soap* soap, int result) {
  if (result == SOAP_FAULT) return faultResult(soap);
  // An empty enumeration or boolean text is as unreadable as any other text.
  if (result == SOAP_EMPTY) return SOAP_TYPE;
  // A 2xx status comes back only when the Body held neither the response nor a Fault. The
  // fault text the runtime set for that status is replaced by the one of the new result.
  if (result >= 200 && result <= 299) {
    soap->error = SOAP_TAG_MISMATCH;
    if (soap->fault) {
      *soap_faultstring(soap) = nullptr;
      *soap_faultdetail(soap) = nullptr;
      soap_set_fault(soap);
    }
    return SOAP_TAG_MISMATCH;
  }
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
  int adjusted = adjustedResult(soap, result);
  return adjusted == result ? SOAP_OK : adjusted;
}

void deletePlugin(struct soap*, struct soap_plugin* plugin) {
  delete static_cast<PluginState*>(plugin->data);
  plugin->data = nullptr;
}

int createPlugin(struct soap* soap, struct soap_plugin* plugin, void*) {
  auto* data = new (std::nothrow)
      PluginState{soap->fparse, soap->fprepareinitrecv, soap->fclose, false};
  if (!data) return SOAP_EOM;
  plugin->id = kPluginId;
  plugin->data = data;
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
