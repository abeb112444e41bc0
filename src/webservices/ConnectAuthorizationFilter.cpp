#include "webservices/ConnectAuthorizationFilter.h"

#include <stdsoap2.h>

#include <cstring>
#include <new>

namespace RYX {

namespace {

constexpr char FilterId[] = "RYX-CONNECT-AUTHORIZATION-1.0";

struct FilterData {
  int (*previousPostHeader)(struct soap*, const char*, const char*);
};

int postHeader(struct soap* context, const char* key, const char* value) {
  auto* data = static_cast<FilterData*>(soap_lookup_plugin(context, FilterId));
  if (data == nullptr) return SOAP_PLUGIN_ERROR;
  if (context->status == SOAP_CONNECT && key != nullptr && std::strcmp(key, "Authorization") == 0) {
    return SOAP_OK;
  }
  // Inside a tunnel the runtime still offers the proxy credentials, which would then reach
  // the back office: a request over TLS never carries them.
  if (context->status != SOAP_CONNECT && context->ssl != nullptr && key != nullptr &&
      std::strcmp(key, "Proxy-Authorization") == 0) {
    return SOAP_OK;
  }
  return data->previousPostHeader(context, key, value);
}

void deleteData(struct soap*, struct soap_plugin* plugin) {
  delete static_cast<FilterData*>(plugin->data);
}

int copyData(struct soap*, struct soap_plugin* destination, struct soap_plugin* source) {
  destination->data = new (std::nothrow) FilterData(*static_cast<FilterData*>(source->data));
  return destination->data != nullptr ? SOAP_OK : SOAP_EOM;
}

int createFilter(struct soap* context, struct soap_plugin* plugin, void*) {
  auto* data = new (std::nothrow) FilterData{context->fposthdr};
  if (data == nullptr) return SOAP_EOM;
  plugin->id = FilterId;
  plugin->data = data;
  plugin->fcopy = copyData;
  plugin->fdelete = deleteData;
  context->fposthdr = postHeader;
  return SOAP_OK;
}

}  // namespace

int registerConnectAuthorizationFilter(struct soap* context) {
  return soap_register_plugin_arg(context, createFilter, nullptr);
}

}  // namespace RYX
