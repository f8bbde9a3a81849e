#pragma once
// Tests that sign with Debian's minisign: two keys made once per suite, since minisign's key
// generation is the slow part.

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace shell::updates::testing {

class TwoMinisignKeys : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        key = new MinisignKey();
        other = new MinisignKey();
    }
    static void TearDownTestSuite() {
        delete key;
        delete other;
        key = other = nullptr;
    }
    static inline MinisignKey* key = nullptr;
    static inline MinisignKey* other = nullptr;
};

}  // namespace shell::updates::testing
