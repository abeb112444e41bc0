// The real servers the tests run against, and the certificates they use.
#pragma once

#include "support/ApacheDigestProxy.h"
#include "support/NginxTlsServer.h"
#include "support/PeerProcess.h"
#include "support/SquidProxy.h"
#include "support/TestCertificates.h"
