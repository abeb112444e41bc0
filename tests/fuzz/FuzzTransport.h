// A transport for the fuzz harnesses: the context's connection callbacks are replaced,
// so no socket is opened. Each connection the runtime opens is served the next scripted
// answer, in receives whose sizes vary with a seed; what the runtime sends is kept per
// connection. One transport serves one context at a time.
#ifndef RYX_TESTS_FUZZ_FUZZTRANSPORT_H_
#define RYX_TESTS_FUZZ_FUZZTRANSPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct soap;

namespace ryxfuzz {

// Separates the answers of successive connections in a fuzz input.
extern const char AnswerSeparator[];  // "\n--next answer--\n"

// Splits text at every AnswerSeparator.
std::vector<std::string> splitAnswers(const std::string& text);

class FuzzTransport {
 public:
  // receiveSeed 0 hands the runtime as many bytes as it asks for; any other value makes
  // every receive 1 to receiveSeed bytes long, in a sequence fixed by the seed.
  FuzzTransport(std::vector<std::string> answers, std::uint8_t receiveSeed);
  ~FuzzTransport();
  FuzzTransport(const FuzzTransport&) = delete;
  FuzzTransport& operator=(const FuzzTransport&) = delete;

  // Puts the transport's callbacks on the context, in place of the runtime's socket ones.
  // Call before any plugin wraps them.
  void install(struct soap* context);

  // The bytes sent on each connection opened so far.
  const std::vector<std::string>& requests() const { return requests_; }

  // What the installed callbacks do: start the next connection (false when no answer
  // is left), keep sent bytes, hand out the current answer's next bytes (0 at its end).
  bool openConnection();
  void keepSent(const char* bytes, std::size_t length);
  std::size_t receive(char* buffer, std::size_t length);

 private:
  std::vector<std::string> answers_;
  std::size_t next_ = 0;        // the answer the next connection gets
  std::size_t served_ = 0;      // bytes of the current answer already received
  std::uint8_t receiveSeed_;
  std::uint32_t receiveState_;  // sequence of receive sizes
  std::vector<std::string> requests_;
};

}  // namespace ryxfuzz

#endif  // RYX_TESTS_FUZZ_FUZZTRANSPORT_H_
