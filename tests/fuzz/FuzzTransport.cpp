/*
 * Puts scripted answers in the place of a network under a gSOAP context. The free functions have
 * the runtime's callback signatures and pass their work to the transport that the pointer active
 * names; the constructor sets that pointer. Each opened connection moves on to the next answer and
 * starts a new request entry, and receives then copy out slices of that answer until it is used
 * up.
 */
#include "FuzzTransport.h"

#include <cstring>
#include <utility>

#include "stdsoap2.h"

namespace ryxfuzz {

const char AnswerSeparator[] = "\n--next answer--\n";

// Gives one answer more than there are separators, so empty text still yields one empty answer and
// a trailing separator adds an empty one.
std::vector<std::string> splitAnswers(const std::string& text) {
  std::vector<std::string> answers;
  const std::size_t separatorLength = std::strlen(AnswerSeparator);
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(AnswerSeparator, start);
    answers.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return answers;
    start = at + separatorLength;
  }
}

namespace {

// The harnesses run one context at a time, so one transport is active at a time.
FuzzTransport* active = nullptr;

// A socket number no descriptor of this process has: the runtime only hands it back.
constexpr SOAP_SOCKET FakeSocket = 100000;

SOAP_SOCKET openCallback(struct soap* context, const char*, const char*, int) {
  if (active == nullptr || !active->openConnection()) {
    context->error = SOAP_TCP_ERROR;
    return SOAP_INVALID_SOCKET;
  }
  return FakeSocket;
}

int closeCallback(struct soap*) { return SOAP_OK; }

int sendCallback(struct soap*, const char* bytes, std::size_t length) {
  if (active != nullptr) active->keepSent(bytes, length);
  return SOAP_OK;
}

std::size_t receiveCallback(struct soap*, char* buffer, std::size_t length) {
  return active != nullptr ? active->receive(buffer, length) : 0;
}

// A kept-alive connection is never reused: each call gets a connection of its own.
int pollCallback(struct soap*) { return SOAP_EOF; }

int closeSocketCallback(struct soap*, SOAP_SOCKET) { return SOAP_OK; }
int shutdownSocketCallback(struct soap*, SOAP_SOCKET, int) { return SOAP_OK; }

}  // namespace

FuzzTransport::FuzzTransport(std::vector<std::string> answers, std::uint8_t receiveSeed)
    : answers_(std::move(answers)), receiveSeed_(receiveSeed), receiveState_(0x9e3779b9u ^ receiveSeed) {
  active = this;
}

FuzzTransport::~FuzzTransport() {
  // A transport built later may already have taken the pointer, so only the owner clears it.
  if (active == this) active = nullptr;
}

void FuzzTransport::install(struct soap* context) {
  context->fopen = openCallback;
  context->fclose = closeCallback;
  context->fsend = sendCallback;
  context->frecv = receiveCallback;
  context->fpoll = pollCallback;
  context->fclosesocket = closeSocketCallback;
  context->fshutdownsocket = shutdownSocketCallback;
}

bool FuzzTransport::openConnection() {
  if (next_ >= answers_.size()) return false;
  ++next_;
  served_ = 0;
  requests_.emplace_back();
  return true;
}

void FuzzTransport::keepSent(const char* bytes, std::size_t length) {
  if (requests_.empty()) requests_.emplace_back();
  requests_.back().append(bytes, length);
}

std::size_t FuzzTransport::receive(char* buffer, std::size_t length) {
  // openConnection has already advanced next_, so the current answer is at next_ - 1; zero means
  // that no connection is open yet.
  if (next_ == 0) return 0;
  const std::string& answer = answers_[next_ - 1];
  std::size_t size = answer.size() - served_;
  if (size > length) size = length;
  if (receiveSeed_ != 0) {
    // Xorshift would stay at zero forever, but the start value cannot be zero: the seed changes
    // only its low eight bits.
    receiveState_ ^= receiveState_ << 13;
    receiveState_ ^= receiveState_ >> 17;
    receiveState_ ^= receiveState_ << 5;
    // At least 1, because a receive of 0 bytes reads as the end of the answer. Seed 7 gives 1 to
    // 7.
    const std::size_t most = 1 + receiveState_ % receiveSeed_;
    if (size > most) size = most;
  }
  std::memcpy(buffer, answer.data() + served_, size);
  served_ += size;
  return size;
}

}  // namespace ryxfuzz
