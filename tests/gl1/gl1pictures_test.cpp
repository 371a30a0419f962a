#include <gtest/gtest.h>
TEST(Gl1Pictures, Placeholder) {}
