// SPDX-License-Identifier: Apache-2.0
// Linked, in the sanitized builds, into the end-to-end twins of the programs
// and into the stand-in paper tool, which the end-to-end tests start:
// AddressSanitizer's defaults there, which the environment can override.
//
// A twin runs once for a test case and ends at once, and the leak check at
// its exit would be most of such a run. The leak check stays on in the
// test executables, which run the same library code in their own process.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
