// Tests arrive with the implementation.
#include <gtest/gtest.h>
