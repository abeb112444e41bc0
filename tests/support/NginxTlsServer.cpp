#include "support/NginxTlsServer.h"

#include <unistd.h>

namespace ryxtest {
namespace {

constexpr const char* kNginx = "/usr/sbin/nginx";

std::string config(const std::string& prefix, int port, const NginxTlsServer::Options& o) {
  std::string c;
  // Workers would switch to "nobody", who cannot read the private temporary folder.
  if (::geteuid() == 0) c += "user root;\n";
  c += "daemon off;\nworker_processes 1;\n";
  c += "pid " + prefix + "/nginx.pid;\n";
  c += "error_log " + prefix + "/error.log info;\n";
  c += "events { worker_connections 64; }\n";
  c += "http {\n";
  c += "  access_log " + prefix + "/access.log;\n";
  for (const char* t : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
    c += std::string("  ") + t + "_temp_path " + prefix + "/" + t + ";\n";
  }
  c += "  server {\n";
  c += "    listen 127.0.0.1:" + std::to_string(port) + " ssl;\n";
  c += "    server_name localhost;\n";
  c += "    ssl_certificate " + o.certificate + ";\n";
  c += "    ssl_certificate_key " + o.key + ";\n";
  if (!o.clientCa.empty()) {
    c += "    ssl_verify_client on;\n";
    c += "    ssl_client_certificate " + o.clientCa + ";\n";
  }
  c += "    location / {\n";
  c += "      proxy_pass " + o.upstream + ";\n";
  c += "      proxy_buffering off;\n";
  c += "    }\n";
  c += "  }\n";
  c += "}\n";
  return c;
}

}  // namespace

NginxTlsServer::NginxTlsServer(const Options& options) : dir_("ryx-nginx") {
  requireExecutable(kNginx, "nginx");
  for (int attempt = 1;; ++attempt) {
    port_ = freePort();
    const std::string conf = dir_.file("nginx.conf");
    writeFile(conf, config(dir_.path(), port_, options));
    PeerProcess::Launch launch;
    launch.name = "nginx";
    launch.argv = {kNginx, "-p", dir_.path() + "/", "-c", conf, "-e", dir_.file("error.log")};
    launch.outputFile = dir_.file("output.log");
    launch.filesToDump = {conf, dir_.file("error.log"), dir_.file("access.log")};
    launch.port = port_;
    launch.stopSignal = 15;  // fast shutdown
    try {
      process_ = std::make_unique<PeerProcess>(launch);
      return;
    } catch (const PeerProcess::ExitedEarly&) {
      if (attempt == 3) throw;  // the free port may have been taken in between
    }
  }
}

NginxTlsServer::~NginxTlsServer() = default;

}  // namespace ryxtest
