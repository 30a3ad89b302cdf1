/*
 * Checks round trips for every remainder of the length by three, and the refusal of malformed
 * texts.
 */
#include "engine/text/base64.h"

#include <gtest/gtest.h>

namespace tsy {
namespace {

TEST(Base64, DecodesWhatItEncodesAndRefusesTheRest) {
  // The last text encodes to "+/+/", covering the two alphabet characters that are not
  // alphanumeric.
  for (const std::string text : {"", "M", "Ma", "Man", "Many!", "\xFB\xFF\xBF"}) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    EXPECT_EQ(decodeBase64(base64(bytes)), bytes) << text;
  }
  EXPECT_EQ(decodeBase64("TWFueSE="), (std::vector<std::uint8_t>{'M', 'a', 'n', 'y', '!'}));
  for (const char* bad : {"TWF", "TW=u", "T===", "TWFu\n", "TWF*", "=AAA", "AA=A"}) {
    EXPECT_FALSE(decodeBase64(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace tsy
