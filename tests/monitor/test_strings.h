#ifndef TESTS_MONITOR_TEST_STRINGS_H
#define TESTS_MONITOR_TEST_STRINGS_H

// Strings of test_strings.rc, in the German table only.
const unsigned kGermanOnlyString = 4000;
const unsigned kPlaceholderString = 4001;
// In no table.
const unsigned kMissingString = 4002;

#endif
