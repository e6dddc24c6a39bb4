// A count of the blocks operator new has handed out and operator delete not yet taken back, for
// tests that show an operation leaves no allocation behind. Linking this file replaces the global
// operator new and delete of the test program with counting ones over malloc and free.
#pragma once

namespace testsupport {

long LiveAllocations();

}  // namespace testsupport
