// The facade's lifecycle against the real recording logger library (run with
// LD_LIBRARY_PATH set to the folder of one variant of it).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "boundary/ProcessState.h"
#include "boundary/ZarnFacade.h"
#include "boundary/platform/DynamicLibrary.h"
#include "logging/LoggerRecord.h"
#include "logging/MemoryLogger.h"
#include "ryx/ryx.h"

namespace ryxtest {
namespace {

// Lets a smart pointer end an object through destroyRYX, as a host does, both on reset and at the
// end of a scope.
struct Deleter {
  void operator()(RYX::TamberloInterface* object) const { destroyRYX(object); }
};
using Object = std::unique_ptr<RYX::TamberloInterface, Deleter>;

class LoggerLibrary : public ::testing::Test {
 protected:
  // The count, the logger and the module handle belong to the process, not to an object. The tests
  // reason from a count of zero and an unloaded library, so state left by an earlier test stops
  // the next one here.
  void SetUp() override {
    ASSERT_EQ(RYX::facadeCount, 0);
    ASSERT_EQ(RYX::globalLogger, nullptr);
    ASSERT_FALSE(loggerLibraryIsLoaded());
  }
  // Runs after the locals of the test body are gone, so every object a test held in an Object has
  // been destroyed and the count must be back at zero.
  void TearDown() override {
    EXPECT_EQ(RYX::facadeCount, 0);
    // A test that leaves a logger loaded on purpose hands it back here.
    if (RYX::globalLogger != nullptr && RYX::loggerModule != nullptr) {
      RYX::ZarnFacade::releaseLoggerLibrary();
    }
    // Cleared whether or not a library was released above, so that SetUp of the next test in this
    // process finds null pointers.
    RYX::globalLogger = nullptr;
    RYX::loggerModule = nullptr;
  }

  // An empty parameter1 means that the object loads no logger library; a path makes the first
  // object load it and names the file it records to. The tests of this suite run no query, so
  // nothing has to listen at the URL.
  static RYX::EnvironmentConfiguration configuration(const std::string& parameter1,
                                                     const std::string& parameter2 = "second") {
    RYX::EnvironmentConfiguration c;
    c.backOfficeURL = "http://127.0.0.1:9";
    c.loggerParameter1 = parameter1;
    c.loggerParameter2 = parameter2;
    return c;
  }
  static Object create(const RYX::EnvironmentConfiguration& c) { return Object(createRYX(c)); }

  // The library records addresses as text, so the tests compare loggers in the same form. This
  // shows that destroy received the very pointer that create had returned.
  static std::string pointerText(const void* pointer) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
  }

  // The lines of one construction without TLS that loads the logger itself. The first line belongs
  // to the loading: an object that finds a logger already there starts with the version line.
  const std::vector<LoggedLine> constructionLines = {
      Debug("Successfully loaded logger dynamic-link library"),
      Info("RYX Version: 2.9.32.48"),
      Debug("Setting SSL Configuration"),
      Debug("No SSL - http expected"),
      Debug("RYX configuration:"),
      Debug("Using SSL CA certificate: "),
      Debug("Using SSL Client certificate: "),
      Debug("SSL Configuration: No SSL - http expected"),
      Debug("Back office url configuration: http://127.0.0.1:9"),
      Info("RYX object created successfully"),
  };
  // What the last object writes while a logger is present. An object that leaves others alive
  // writes just the first of the two lines.
  const std::vector<LoggedLine> releaseLines = {Info("Releasing RYX object"),
                                                Debug("Releasing logger")};
  LoggerRecord record;
};

TEST_F(LoggerLibrary, FirstObjectLoadsTheLoggerAndTheLastHandsItBack) {
  Object object = create(configuration(record.path()));
  EXPECT_EQ(object->getErrorKind(), 0);
  EXPECT_EQ(object->getErrorCode(), 0);
  EXPECT_EQ(object->getErrorSubcode(), 0);
  ASSERT_NE(RYX::globalLogger, nullptr);
  // Taken while the object lives, because the global pointer is null once the last object is gone.
  const std::string logger = pointerText(RYX::globalLogger);
  EXPECT_TRUE(loggerLibraryIsLoaded());

  object.reset();
  // The whole record in order: one create line, ten of construction, two of release and one
  // destroy, 14 in all. Destroy comes last, so both release lines still went through a living
  // logger.
  std::vector<LoggedLine> expected = {{"create", record.path() + "|second|" + logger}};
  expected.insert(expected.end(), constructionLines.begin(), constructionLines.end());
  expected.insert(expected.end(), releaseLines.begin(), releaseLines.end());
  expected.push_back({"destroy", logger});
  EXPECT_EQ(record.lines(), expected);
  EXPECT_EQ(RYX::globalLogger, nullptr);
  EXPECT_EQ(RYX::loggerModule, nullptr);
  EXPECT_FALSE(loggerLibraryIsLoaded());

  // With an empty parameter and no logger left, this object has nothing to log through, so the
  // record keeps its 14 lines.
  Object later = create(configuration(""));
  later.reset();
  EXPECT_EQ(record.lines().size(), expected.size()) << "no logger exists any more";
}

TEST_F(LoggerLibrary, AnEmptySecondParameterReachesCreateAsAnEmptyText) {
  Object object = create(configuration(record.path(), ""));
  ASSERT_FALSE(record.lines().empty());
  EXPECT_EQ(record.lines().front(),
            (LoggedLine{"create", record.path() + "||" + pointerText(RYX::globalLogger)}));
}

// Only the step of the count from zero to one loads a logger, and only the step back to zero hands
// it back. The objects between share it, whatever their own parameter says.
TEST_F(LoggerLibrary, LaterObjectsLogThroughTheFirstObjectsLogger) {
  LoggerRecord secondRecord;
  Object first = create(configuration(record.path()));
  Object second = create(configuration(secondRecord.path()));
  EXPECT_TRUE(secondRecord.lines().empty()) << "the second object loads no logger";

  // Drops the lines of both constructions, so that the next comparison sees the first object's
  // release alone.
  record.clear();
  first.reset();
  EXPECT_EQ(record.lines(), (std::vector<LoggedLine>{Info("Releasing RYX object")}));
  EXPECT_NE(RYX::globalLogger, nullptr) << "the logger stays while an object lives";

  record.clear();
  const std::string logger = pointerText(RYX::globalLogger);
  second.reset();
  std::vector<LoggedLine> expected = releaseLines;
  expected.push_back({"destroy", logger});
  EXPECT_EQ(record.lines(), expected) << "released by the last object, whose parameter is set";
  EXPECT_FALSE(loggerLibraryIsLoaded());
}

// The parameter of the object that goes last decides whether the logger is handed back, not that
// of the object that loaded it. Here the loading object goes first, and the last one has an empty
// parameter.
TEST_F(LoggerLibrary, ALastObjectWithoutParameterLeavesTheLoggerLoaded) {
  Object first = create(configuration(record.path()));
  Object second = create(configuration(""));
  first.reset();
  const RYX::LoggerInterface* leftLoaded = RYX::globalLogger;
  record.clear();
  second.reset();
  EXPECT_EQ(record.lines(), releaseLines) << "no destroy: the last object's parameter is empty";
  EXPECT_EQ(RYX::globalLogger, leftLoaded);
  EXPECT_EQ(RYX::facadeCount, 0);

  record.clear();
  Object third = create(configuration(""));
  EXPECT_EQ(record.lines().at(0), Info("RYX Version: 2.9.32.48"))
      << "a later object logs through the logger left loaded";
  third.reset();

  // A later first object with its parameter set loads the library again and replaces
  // the logger without destroying the earlier one.
  LoggerRecord reloadRecord;
  // Saved now because the next construction overwrites loggerModule, and this load can be undone
  // only through its handle.
  RYX::platform::ModuleHandle leftModule = RYX::loggerModule;
  Object fourth = create(configuration(reloadRecord.path()));
  EXPECT_NE(RYX::globalLogger, leftLoaded);
  const std::string replacement = pointerText(RYX::globalLogger);
  fourth.reset();
  for (const LoggedLine& line : reloadRecord.lines()) {
    if (line.event == "destroy") {
      EXPECT_EQ(line.text, replacement);
    }
  }
  EXPECT_EQ(reloadRecord.lines().back(), (LoggedLine{"destroy", replacement}));
  // The earlier load's handle was replaced, not released: hand it back here.
  EXPECT_TRUE(loggerLibraryIsLoaded());
  // The platform counts loads, so the fourth object's release undid just its own. Without this
  // call the library would stay loaded and SetUp of the next test would fail.
  RYX::platform::unloadLibrary(leftModule);
}

// The first object takes the count to one without loading anything. The second finds a count above
// zero, so its path is not used and no logger appears.
TEST_F(LoggerLibrary, ASecondObjectsParameterIsIgnored) {
  Object first = create(configuration(""));
  Object second = create(configuration(record.path()));
  EXPECT_EQ(RYX::globalLogger, nullptr);
  first.reset();
  second.reset();
  EXPECT_TRUE(record.lines().empty());
  EXPECT_FALSE(loggerLibraryIsLoaded());
}

// An object whose construction reports an error is still an object: it counts, and it has to be
// destroyed like the others.
TEST_F(LoggerLibrary, CountReturnsToZeroAfterAnyMixOfObjects) {
  RYX::EnvironmentConfiguration noUrl = configuration(record.path());
  noUrl.backOfficeURL.clear();
  RYX::EnvironmentConfiguration badCa = configuration("");
  badCa.sslType = RYX::SslServerAuthentication;
  {
    // Created first, so it loads the logger, and as locals are destroyed in reverse order it also
    // goes last. Its parameter is set, so the logger is released when the scope ends.
    Object a = create(noUrl);
    EXPECT_EQ(a->getErrorKind(), RYX::GeneralFailure);
    EXPECT_EQ(a->getErrorSubcode(), 3);
    Object b = create(badCa);
    EXPECT_EQ(b->getErrorKind(), RYX::CertificateFileNotFound);
    EXPECT_EQ(RYX::facadeCount, 2);
    Object c = create(configuration(""));
    EXPECT_EQ(RYX::facadeCount, 3);
  }
  EXPECT_EQ(RYX::facadeCount, 0);
  // Destroying null must leave the count alone; a decrement here would take it below zero.
  destroyRYX(nullptr);
  EXPECT_EQ(RYX::facadeCount, 0);
}

// A logger is loaded and the record has just been cleared, so a line written for the null pointer
// would show up. The count of one shows that the living object is not affected.
TEST_F(LoggerLibrary, DestroyingNullWritesNothing) {
  Object object = create(configuration(record.path()));
  record.clear();
  destroyRYX(nullptr);
  EXPECT_TRUE(record.lines().empty());
  EXPECT_EQ(RYX::facadeCount, 1);
}

}  // namespace
}  // namespace ryxtest
