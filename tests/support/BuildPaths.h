// Where this build keeps what the tests run or read. The paths are written into one generated
// source (tests/CMakeLists.txt) rather than onto every test's compile line, so test objects do not
// depend on where the checkout lies and the compiler cache serves them to any clone.
#pragma once

namespace testsupport {

const char* sourceDir();      // the checkout
const char* serverProgram();  // trovix_server
const char* probeProgram();   // the import's probe helper
const char* webClientDir();   // the built web client that the server links in

}  // namespace testsupport
