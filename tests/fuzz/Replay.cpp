// Replays corpus files through the harness named by RYX_FUZZ_HARNESS, without a fuzzing
// engine, so every build runs them as an ordinary test. Usage:
//   replay [--seeds DIR] [--found DIR] [FILE...]
// Files under --seeds must reach their goal (a query that succeeds with records, a
// Digest answer written), which shows that the harness gets to the code it fuzzes; the
// other files only have to run through (the sanitizer builds check how).
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "Harnesses.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> filesIn(const fs::path& directory) {
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory))
    if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

bool replay(const fs::path& file, bool mustReach) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << file.string() << "\n";
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const ryxfuzz::Outcome outcome =
      ryxfuzz::RYX_FUZZ_HARNESS(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  const bool reached = outcome.reached && (outcome.records > 0 || !RYX_FUZZ_SEEDS_NEED_RECORDS);
  std::cout << (mustReach ? "seed  " : "found ") << file.filename().string() << ": "
            << (outcome.reached ? "reached" : "not reached") << ", " << outcome.records << " records\n";
  if (mustReach && !reached) {
    std::cerr << "seed " << file.string() << " does not reach its goal\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool ok = true;
  bool seedsGiven = false;
  std::size_t seeds = 0;
  std::size_t replayed = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if ((argument == "--seeds" || argument == "--found") && i + 1 < argc) {
      const fs::path directory = argv[++i];
      if (!fs::is_directory(directory)) {
        std::cerr << "no corpus folder " << directory.string() << "\n";
        return 1;
      }
      for (const fs::path& file : filesIn(directory)) {
        ok = replay(file, argument == "--seeds") && ok;
        ++replayed;
        if (argument == "--seeds") ++seeds;
      }
      if (argument == "--seeds") {
        seedsGiven = true;
      }
    } else {
      ok = replay(argument, false) && ok;
      ++replayed;
    }
  }
  if (replayed == 0 || (seedsGiven && seeds == 0)) {
    std::cerr << "nothing replayed\n";
    return 1;
  }
  std::cout << replayed << " inputs replayed\n";
  return ok ? 0 : 1;
}
