/*
 * An empty test that passes whenever GoogleTest compiles, links and runs it.
 */
#include <gtest/gtest.h>
TEST(Vaz, Fut) {}
