// Wording: the language of one request's texts and the two ways they choose words. The
// labeller implements it; the narrative writes through it without depending on drawing.
#pragma once

#include <string>
#include <string_view>

#include "engine/base/language.h"

namespace tsy {

// The words of one request; not shared between requests or threads.
class Wording {
 public:
  virtual ~Wording() = default;

  virtual Language lang() const = 0;

  // The English form of a user-entered Chinese name; unchanged in Chinese or when unknown.
  virtual std::string u(std::string_view text) = 0;

  // zh or en by language (en only when given), with no rename and nothing recorded.
  virtual std::string pick(std::string_view zh, std::string_view en) const = 0;
};

}  // namespace tsy
